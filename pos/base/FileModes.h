#pragma once
#include <QString>

// Files the till writes into its program folder hold sales, keys and counters: they are its user's
// alone (files 0600, folders 0700). New files get that mode from the process's file-creation mask,
// set once at the start; files and folders of older releases are narrowed where they are opened.
// Files others must read (templates, language files, help pages) are laid out by the installation,
// not written by the till, and keep their modes.
namespace FileModes {
// From now on the files and folders this process creates, and those of the programs it starts,
// are readable and writable by their owner only (file-creation mask 077).
void restrictNewFilesToOwner();
// Narrows an existing file to 0600, an existing folder to 0700. A missing path is left alone (true).
// False when the mode could not be changed.
bool narrowToOwner(const QString& path);
// narrowToOwner for folder and for everything below it.
void narrowTreeToOwner(const QString& folder);
} // namespace FileModes
