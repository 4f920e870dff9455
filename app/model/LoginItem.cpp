/*
 * Keeps enabled_ in step with the login service: read at construction and again after each
 * register or unregister, whose result becomes error_.
 */
#include "LoginItem.h"

namespace lumelo {

LoginItem::LoginItem(LoginService& service) : service_(service) {
    readStatus();
}

void LoginItem::setEnabled(bool enabled) {
    error_.set(enabled ? service_.registerLaunch() : service_.unregisterLaunch());
    readStatus();
}

void LoginItem::readStatus() {
    enabled_.set(service_.status() == LoginService::Status::enabled);
}

}  // namespace lumelo
