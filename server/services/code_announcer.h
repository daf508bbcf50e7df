#pragma once

#include <QString>

namespace pqs {

// The stand-in has no SMS gateway and nobody reading pictures: the codes it
// "sends" are printed on standard output, one line each, for a person or a
// test to read. Nothing else secret is ever printed.
void announceLine(const QString &line);

}  // namespace pqs
