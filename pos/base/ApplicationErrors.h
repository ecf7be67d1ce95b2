#pragma once
#include <QString>
#include <exception>

// Text the application's handler shows for an error nobody caught: the printer hint when the
// message speaks of a canvas, else the error's class name, "\r" and its message.
QString ApplicationErrorText(const std::exception& e);
// Shows the error through the prompter; the program carries on.
void HandleApplicationError(const std::exception& e);

// Runs a step a person started from a window: an error is shown through HandleApplicationError and
// the window carries on.
template <typename F> void Guarded(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
}
