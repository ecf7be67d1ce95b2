#pragma once

class QWidget;

// The tabs of every tab widget below root (root included) show the captions of their pages: a page's
// caption (its window title, which language files set by the page's name) becomes its tab's text, now
// and whenever it changes. Pages without a caption keep the tab text they have.
void FollowPageCaptions(QWidget* root);
