#include "ui/support_centre.h"

#include <cstdio>

#include <QDesktopServices>

#include "log/console_relay.h"

namespace quistrel::ui {

QUrl support_centre_url() {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(QUISTREL_SUPPORT_HOST));
    url.setPath(QStringLiteral("/hc"));
    return url;
}

void on_support_link_clicked() {
    bool opened = false;
    {
        // The browser may outlive the program, and the relay's pipe with it
        // would end its standard error with a broken pipe.
        const capture_card::logging::StandardErrorOnTheConsoleFile browser_output;
        opened = QDesktopServices::openUrl(support_centre_url());
    }
    if (!opened) std::fputs("Failed to open link.\n", stderr);
}

}  // namespace quistrel::ui
