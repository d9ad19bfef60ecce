#include "ui/window_widgets.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "ui/theme.h"

namespace quistrel::ui {
namespace {

constexpr int kSideMargin = 32;
constexpr int kProgressMaximum = 1000;
constexpr QSize kCloseIconSize{16, 16};
constexpr QSize kLogoSize{138, 36};
constexpr QSize kUpdateButtonSize{100, 36};
constexpr QSize kExitButtonSize{80, 36};
constexpr int kButtonRowHeight = 68;

template <typename Widget, typename... Args>
Widget* make_named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* make_centred_label(const char* name, const QString& text) {
    auto* label = make_named<QLabel>(name, text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QHBoxLayout* close_row(ClickableSvg* close_icon) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 16);
    row->addStretch(1);
    row->addWidget(close_icon, 0, Qt::AlignVCenter);
    return row;
}

QWidget* status_area(QLabel* status_label, LinkLabel* support_link) {
    auto* area = make_named<QWidget>("status_area");
    auto* column = new QVBoxLayout(area);
    column->setSpacing(0);
    // The link's text lines up with the status text inside the room kept
    // around it for its focus mark.
    const int room = theme::link_focus_room;
    column->setContentsMargins(kSideMargin - room, 0, kSideMargin - room, 0);
    auto* status_row = new QVBoxLayout;
    status_row->setContentsMargins(room, 0, room, 0);
    status_row->addWidget(status_label);
    column->addLayout(status_row);
    column->addWidget(support_link);
    return area;
}

QWidget* progress_row(QProgressBar* progress_bar) {
    auto* row = make_named<QWidget>("progress_row");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kSideMargin, 8, kSideMargin, 8);
    layout->addWidget(progress_bar);
    return row;
}

// A box of fixed size around a button, so the space stays when it is hidden.
QWidget* button_box(QPushButton* button, QSize size) {
    auto* box = new QWidget;
    box->setFixedSize(size);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return box;
}

QWidget* button_row(QPushButton* update_button, QPushButton* exit_button) {
    auto* row = make_named<QWidget>("button_row");
    row->setFixedHeight(kButtonRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, kSideMargin, kSideMargin);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(button_box(update_button, kUpdateButtonSize));
    layout->addSpacing(8);
    layout->addWidget(button_box(exit_button, kExitButtonSize));
    return row;
}

}  // namespace

WindowWidgets build_window_widgets(QWidget& window, const WindowHandlers& handlers, const QString& support_link_html) {
    WindowWidgets widgets{};
    widgets.close_icon = make_named<ClickableSvg>("close_icon", handlers.close_icon, QStringLiteral(":/quistrel/close_icon.svg"));
    widgets.close_icon->setFixedSize(kCloseIconSize);
    widgets.logo = make_named<QSvgWidget>("logo", QStringLiteral(":/quistrel/logo.svg"));
    widgets.logo->setFixedSize(kLogoSize);
    widgets.title = make_centred_label("title", QStringLiteral("Orvalt Capture Card Firmware"));
    widgets.version_label = make_centred_label("version_label", QString());

    widgets.status_label = make_named<QLabel>("status_label");
    widgets.status_label->setTextFormat(Qt::PlainText);
    widgets.status_label->setWordWrap(true);
    widgets.status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    widgets.support_link = make_named<LinkLabel>("support_link", handlers.support_link, support_link_html);

    widgets.progress_bar = make_named<QProgressBar>("progress_bar");
    widgets.progress_bar->setRange(0, kProgressMaximum);
    widgets.progress_bar->setTextVisible(false);
    widgets.progress_bar->setFixedHeight(theme::progress_bar_height);

    widgets.update_button = make_named<QPushButton>(theme::update_button_name, QStringLiteral("Update"));
    widgets.exit_button = make_named<QPushButton>(theme::exit_button_name, QStringLiteral("Exit"));
    QObject::connect(widgets.update_button, &QPushButton::clicked, &window, handlers.update);
    QObject::connect(widgets.exit_button, &QPushButton::clicked, &window, handlers.exit);
    // Reached with Tab only: a click does not leave a focus mark behind.
    for (QPushButton* button : {widgets.update_button, widgets.exit_button}) button->setFocusPolicy(Qt::TabFocus);

    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(close_row(widgets.close_icon));
    column->addSpacing(48);
    column->addWidget(widgets.logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(widgets.title);
    column->addWidget(widgets.version_label);
    column->addSpacing(64);
    widgets.status_area = status_area(widgets.status_label, widgets.support_link);
    column->addWidget(widgets.status_area);
    column->addWidget(progress_row(widgets.progress_bar));
    column->addStretch(1);
    column->addWidget(button_row(widgets.update_button, widgets.exit_button));
    // Once all are in the window; in reading order, and Tab passes over
    // whatever the state hides.
    QWidget::setTabOrder(widgets.support_link, widgets.update_button);
    QWidget::setTabOrder(widgets.update_button, widgets.exit_button);
    return widgets;
}

int progress_bar_value(double fraction) {
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kProgressMaximum));
}

}  // namespace quistrel::ui
