// The client's texts in Qt: UTF-8 strings to QString and back, and the base URL as the user may
// see it.
#pragma once

#include "client/client.h"

#include <QString>

#include <string>

namespace vellmore::app {

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

// The base URL with any password hidden.
inline QString displayURL(const Client& client) {
    return qs(redactURL(client.Base));
}

} // namespace vellmore::app
