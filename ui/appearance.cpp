/*
 * Sets the application-wide look and supplies the colour arithmetic, button styles and font that
 * go with it. A style, a palette and a style sheet are applied in turn, then an event filter on
 * the application follows key presses, mouse presses and focus changes. The filter keeps one flag,
 * whether the keyboard is in use, and copies it to the focused widget as a property that the last
 * rule of the style sheet matches. The remaining functions keep no state and can be called on
 * their own.
 */
#include "ui/appearance.h"

#include "pictures/picture_loading.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QImageReader>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

namespace {

const char* const focus_ring_property = "focus_ring";

// Buttons and lists have a transparent 2px border because the focus rule at the end sets a colour
// only: without a border there would be no ring, and adding one on focus would shift the contents.
// The %1 in that rule is filled in by apply_dark_appearance.
const char* const theme_style_sheet = R"(
QPushButton {
    background-color: #1f6aa5; color: #dce4ee; border: 2px solid transparent; border-radius: 6px;
    padding: 2px 6px;
}
QPushButton:hover { background-color: #144870; }
QPushButton:disabled { background-color: #3b4451; color: #7f8790; }
QLineEdit, QTextEdit, QPlainTextEdit {
    background-color: #343638; color: #dce4ee; border: 2px solid #565b5e; border-radius: 6px;
    padding: 2px 6px; selection-background-color: #1f6aa5;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: #1f6aa5; }
QListView { border: 2px solid transparent; outline: none; }
QListView::item:selected { background-color: #1f6aa5; color: #ffffff; }
QScrollBar:vertical { background: #2b2b2b; width: 14px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: #565b5e; min-height: 24px; border-radius: 5px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: #6c7174; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QToolTip { background-color: #2b2b2b; color: #dce4ee; border: 1px solid #565b5e; }
*[focus_ring="true"]:focus { border-color: %1; }
)";

// Shows the focus ring only while the keyboard is in use: a Tab, a shortcut or any key puts
// it on the focused control, a mouse press takes it off, as a person using the mouse sees
// where they click. The mark is a property the style sheet matches.
class focus_ring_marker final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            set_keyboard(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            set_keyboard(false);
            break;
        case QEvent::FocusIn:
            // The filter sees the events of every object in the application's main thread, and a
            // QWindow gets FocusIn too, so the cast to QWidget below needs this test.
            if (watched->isWidgetType()) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // Other reasons, such as a window becoming active or a popup closing, say nothing
                // about the input device, so the flag keeps its value.
                if (reason == Qt::MouseFocusReason)
                    keyboard_ = false;
                else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                         reason == Qt::ShortcutFocusReason)
                    keyboard_ = true;
                // Done even when the flag has not changed, since the widget may carry no mark or
                // an outdated one: losing focus does not clear the property, it only stops :focus
                // from matching.
                mark(static_cast<QWidget*>(watched));
            }
            break;
        default:
            break;
        }
        // False lets the event travel on; the filter only watches.
        return false;
    }

private:
    void set_keyboard(bool keyboard)
    {
        // One key press can pass here several times on its way up the parents, and typing repeats
        // it, so an unchanged flag ends the work early.
        if (keyboard == keyboard_)
            return;
        keyboard_ = keyboard;
        if (QWidget* focused = QApplication::focusWidget())
            mark(focused);
    }

    void mark(QWidget* widget) const
    {
        // A property that was never set reads as false, so a widget reached by mouse alone is not
        // polished again.
        if (widget->property(focus_ring_property).toBool() == keyboard_)
            return;
        widget->setProperty(focus_ring_property, keyboard_);
        // A style sheet matches a property as it was when the widget was polished.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }

    bool keyboard_ = false;
};

}  // namespace

void apply_dark_appearance(QApplication& app)
{
    // The application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette dark;
    const QColor text(0xdc, 0xe4, 0xee);
    const QColor accent(0x1f, 0x6a, 0xa5);
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x34, 0x36, 0x38));
    dark.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, accent);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Highlight, accent);
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0x9e, 0xa4, 0xaa));
    dark.setColor(QPalette::ToolTipBase, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Link, QColor(0x3b, 0x8e, 0xd0));
    // The calls above name no colour group and so set all groups at once. The disabled greys must
    // follow them, or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7f, 0x87, 0x90));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7f, 0x87, 0x90));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7f, 0x87, 0x90));
    app.setPalette(dark);
    app.setStyleSheet(QString::fromLatin1(theme_style_sheet).arg(focus_ring_colour.name()));
    const QString marker_name = QStringLiteral("focus_ring_marker");
    // The marker is found by name among the application's own children, so a second call renews
    // the colours without installing a second filter.
    if (!app.findChild<QObject*>(marker_name, Qt::FindDirectChildrenOnly)) {
        auto* marker = new focus_ring_marker(&app);
        marker->setObjectName(marker_name);
        app.installEventFilter(marker);
    }
}

double relative_luminance(const QColor& colour)
{
    // Undoes the sRGB encoding of one channel in the range 0 to 1: linear near black, a power
    // curve above. The window grey 0x24 is 36/255 = 0.141, which becomes about 0.018.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast_ratio(const QColor& a, const QColor& b)
{
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // runs from 1 to 21. White on the window grey gives 1.05 / 0.068, about 15.5.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString button_style(const QString& background, const QString& hover, const QString& text, int radius, int font_px)
{
    // The rule stays open here so that the optional parts can be added; the return line closes it.
    // An empty text colour or a font size of 0 adds nothing and leaves that to the application's
    // style sheet.
    QString base = QStringLiteral("QPushButton { background-color: %1; border-radius: %2px; padding: 2px 0px;")
                       .arg(background)
                       .arg(radius);
    if (!text.isEmpty())
        base += QStringLiteral(" color: %1;").arg(text);
    if (font_px > 0)
        base += QStringLiteral(" font-family: Helvetica; font-size: %1px;").arg(font_px);
    // The arg applies to this last literal alone, not to the text already built.
    return base + QStringLiteral(" } QPushButton:hover { background-color: %1; }").arg(hover);
}

QFont helvetica(int pixel_size)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixel_size);
    return font;
}

