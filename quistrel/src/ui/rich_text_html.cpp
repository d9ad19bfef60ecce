/*
 * Turns `TextSpan` runs into Qt rich-text markup. Each span's text is HTML-escaped, then wrapped
 * in `<u>` when underlined, then in a coloured span when it has a colour. The results are
 * concatenated in order.
 */
#include "ui/rich_text_html.h"

#include <QColor>

namespace quistrel::ui {
namespace {

QColor from_rgba(std::uint32_t rgba) {
    // Unpacks 0xRRGGBBAA by bytes, e.g. 0xFF000080 gives red 255, green 0, blue 0, alpha 128.
    return QColor(static_cast<int>((rgba >> 24) & 0xffU), static_cast<int>((rgba >> 16) & 0xffU),
                  static_cast<int>((rgba >> 8) & 0xffU), static_cast<int>(rgba & 0xffU));
}

QString span_html(const TextSpan& span) {
    QString html = QString::fromStdString(span.text).toHtmlEscaped();
    // The underline goes inside the colour span, so both apply to the same escaped text.
    if (span.underlined) html = QStringLiteral("<u>%1</u>").arg(html);
    if (span.colour_rgba) {
        const QColor colour = from_rgba(*span.colour_rgba);
        html = QStringLiteral("<span style=\"color: rgba(%1, %2, %3, %4)\">%5</span>")
                   .arg(colour.red())
                   .arg(colour.green())
                   .arg(colour.blue())
                   .arg(colour.alpha())
                   .arg(html);
    }
    return html;
}

}  // namespace

QString rich_text_html(const RichText& text) {
    QString html;
    for (const auto& span : text) html += span_html(span);
    return html;
}

}  // namespace quistrel::ui
