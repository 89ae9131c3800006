#pragma once
// RAISERROR's message with its arguments in place, as the server formats it:
// printf's conversions %d, %i, %u, %o, %x, %X and %s with the flags - + 0
// blank and #, a width and a precision (either may be * and come from the
// arguments), h, l and I64 before the type, and %% for a percent sign. A
// NULL or missing argument is "(null)". An argument of another type than its
// conversion takes is the server's 2786; a float or decimal one is refused by
// name (the server names its type in 2748, which a value here does not carry).

#include <QString>
#include <QVariant>

#include <vector>

namespace tamme::db::embedded {

QString formatRaisedMessage(const QString& format, const std::vector<QVariant>& args);

}  // namespace tamme::db::embedded
