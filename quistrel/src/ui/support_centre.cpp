#include "ui/support_centre.h"

#include <cstdio>

#include <QDesktopServices>

namespace quistrel::ui {

QUrl support_centre_url() {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(QUISTREL_SUPPORT_HOST));
    url.setPath(QStringLiteral("/hc"));
    return url;
}

void on_support_link_clicked() {
    if (!QDesktopServices::openUrl(support_centre_url())) std::fputs("Failed to open link.\n", stderr);
}

}  // namespace quistrel::ui
