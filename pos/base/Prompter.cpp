/*
 * Holds the installed prompter in a file-level pointer and falls back to a static SilentPrompter
 * when none is set; the base notice() logs nonempty texts only.
 */
#include "Prompter.h"
#include "Logging.h"

namespace {
SilentPrompter g_silent;
Prompter* g_prompter = nullptr;
} // namespace

Prompter& Prompter::instance() { return g_prompter ? *g_prompter : g_silent; }
void Prompter::setInstance(Prompter* prompter) { g_prompter = prompter; }

void SilentPrompter::message(const QString& text, const QString& caption)
{
    qCInfo(lcApp).noquote() << "message:" << caption << text;
}

void Prompter::notice(const QString& text)
{
    if (!text.isEmpty()) qCInfo(lcApp).noquote() << "notice:" << text;
}
