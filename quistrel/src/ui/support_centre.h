#pragma once

#include <QUrl>

namespace quistrel::ui {

// The maker's online support centre: https, the host chosen when building,
// the path "/hc".
QUrl support_centre_url();

// Opens the support centre with the desktop's handler for web addresses;
// when none takes it, says so on standard error and nothing more.
void on_support_link_clicked();

}  // namespace quistrel::ui
