#include "Errors.h"

QString errorClassName(const std::exception& e)
{
    if (auto* p = dynamic_cast<const PosError*>(&e)) return p->className();
    return QStringLiteral("Exception");
}

QString errorMessage(const std::exception& e)
{
    if (auto* p = dynamic_cast<const PosError*>(&e)) return p->message();
    return QString::fromLocal8Bit(e.what());
}
