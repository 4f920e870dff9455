/*
 * Builds the settings window's content as a tab widget with one scrolling pane per SettingsTab, in
 * the order of settings_tab::allCases. A tab's index equals its enum value, which lets the
 * constructor, tab() and setTab convert with plain casts. The tab shown at start is read from the
 * store. Every later change is written back to the store and announced through tabChanged.
 */
#include "ui/settings/SettingsView.h"

#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/windows/AgentSettings.h"

namespace lumelo {

namespace {

QString tabSymbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("gearshape");
        case SettingsTab::agents:
            return QStringLiteral("terminal");
        case SettingsTab::about:
            return QStringLiteral("info.circle");
    }
    // Reached only by a value outside the three enumerators, and gives an empty symbol name.
    return {};
}

// A pane that scrolls when the window is shorter than its content.
QWidget* scrolling(QWidget* pane) {
    auto* area = new QScrollArea;
    // From here on the scroll area owns the pane.
    area->setWidget(pane);
    // Resizable, with horizontal scrolling off, so the pane tracks the viewport's width and
    // scrolls only vertically.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the pane paints a background, so the window's own shows through.
    area->viewport()->setAutoFillBackground(false);
    pane->setAutoFillBackground(false);
    return area;
}

// Passed through paint::schemed before it is applied to the tabs.
const char* kTabStyle =
    "QTabWidget::pane { border: none; border-top: 1px solid rgba(255,255,255,0.08); }"
    "QTabWidget::tab-bar { alignment: center; }"
    "QTabBar::tab { color: rgba(255,255,255,0.7); background: transparent; border: none;"
    " padding: 6px 14px; margin: 6px 2px; border-radius: 6px; }"
    "QTabBar::tab:selected { color: white; background: rgba(255,255,255,0.1); }"
    "QTabBar::tab:hover:!selected { color: rgba(255,255,255,0.85); }";

}  // namespace

QString tabLabel(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("General");
        case SettingsTab::agents:
            return QStringLiteral("Agents");
        case SettingsTab::about:
            return QStringLiteral("About");
    }
    return {};
}

SettingsView::SettingsView(SettingsContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setMinimumSize(kMinWidth, kMinHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->tabBar()->setDrawBase(false);
    tabs_->setStyleSheet(paint::schemed(QString::fromLatin1(kTabStyle)));
    tabs_->setIconSize(QSize(16, 16));
    column->addWidget(tabs_);

    general_ = new GeneralSettings(context_);
    agents_ = new AgentSettings(context_.agents, context_.engine, context_.defaults);
    about_ = new AboutView(context_);
    // Must stay in the same order as the enum values, since the loop indexes this array with
    // int(tab).
    QWidget* panes[] = {scrolling(general_), scrolling(agents_), scrolling(about_)};
    for (SettingsTab tab : settings_tab::allCases) {
        tabs_->addTab(panes[int(tab)], symbols::icon(tabSymbol(tab), paint::primary()),
                      tabLabel(tab));
    }
    // Restored before the signal is connected, so starting up neither rewrites the store nor emits
    // tabChanged.
    tabs_->setCurrentIndex(int(settings_tab::load(context_.defaults)));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        const SettingsTab shown = settings_tab::allCases[size_t(index)];
        settings_tab::store(context_.defaults, shown);
        emit tabChanged(shown);
    });
}

QSize SettingsView::sizeHint() const {
    return {kWidth, kHeight};
}

SettingsTab SettingsView::tab() const {
    // currentIndex is -1 when no tab is current, and that case is clamped to the first tab.
    return settings_tab::allCases[size_t(std::max(0, tabs_->currentIndex()))];
}

void SettingsView::setTab(SettingsTab tab) {
    tabs_->setCurrentIndex(int(tab));
    // Stored here as well because setCurrentIndex emits nothing when the tab is already shown.
    settings_tab::store(context_.defaults, tab);
}

}  // namespace lumelo
