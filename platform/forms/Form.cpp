// Forms: load and unload, show and hide, the modal loop, window events.
#include "forms/Form.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <functional>

#include "forms/Internal.h"
#include "forms/UserControl.h"
#include "forms/WindowTable.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"

namespace forms {

namespace {

std::vector<Form*> gLoaded;
bool gPassingMenuRequest = false;  // the keyboard's menu request goes on to the widget
Form* gLastActive = nullptr;

Control* ControlOf(QObject* object, uint32_t generation) {
    const QVariant c = object->property("kesmoControl");
    if (!c.isValid() || object->property("kesmoGeneration").toUInt() != generation) return nullptr;
    return reinterpret_cast<Control*>(c.value<quintptr>());
}

int KeyAsciiOf(const QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 0;  // the original never reports Tab as a key press
        default:
            break;
    }
    const QString text = key->text();
    if (text.size() != 1 || text[0].unicode() > 0xFF || text[0].unicode() == 0) return 0;
    return text[0].unicode();
}

bool IsFixedBorder(int32_t style) {
    return style != vbSizable && style != vbSizableToolWindow;
}

}  // namespace

Form* ActiveForm(const Form* besides) {
    const auto Usable = [besides](Form* f) {
        return f && f != besides && f->IsLoaded() && f->Window()->isVisible() ? f : nullptr;
    };
    if (auto* active = dynamic_cast<FormWindow*>(QApplication::activeWindow());
        active && Usable(active->form))
        return active->form;
    return Usable(gLastActive);
}

// ---- the window ----

FormWindow::FormWindow(Form* owner) : QWidget(nullptr, Qt::Window), form(owner) {}

FormWindow::~FormWindow() {
    // Destroyed from outside (application shutdown): the form forgets its window without events.
    if (form && form->mState->window == this) form->TearDown();
}

void FormWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!form || form->mState->window != this || form->mState->unloading) return;
    Form* f = form;
    if (f->AskUnload(vbFormControlMenu) && f->mState->window == this) f->TearDown();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (form && form->mState->window == this && !form->mState->loading) {
        Form* f = form;
        Dispatch([f] { f->Form_Resize(); });
    }
}

bool FormWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && form && form->mState->window == this &&
        gLastActive != form) {
        Form* previous = gLastActive;
        Form* f = form;
        gLastActive = f;
        if (previous) Dispatch([previous] { previous->Form_Deactivate(); });
        Dispatch([f] { f->Form_Activate(); });
    }
    return QWidget::event(event);
}

// Generations are unique in the process, not per form: a new form object at the address of a freed one
// must not take the late events of the freed one's retired window for its own.
static uint32_t NextGeneration() {
    static uint32_t last = 0;
    return ++last;
}

// ---- control events and the Enter and Escape keys ----

bool FormEvents::eventFilter(QObject* watched, QEvent* event) {
    if (!mForm) return false;
    // Every event of every widget of the form passes here; only these need the control's lookup.
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
            break;
        case QEvent::ContextMenu:
            // The menu key's own request (some window systems send one): the key press has answered it.
            return !gPassingMenuRequest &&
                   static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
                   ControlOf(watched, mForm->mState->generation);
        default:
            return false;
    }
    const uint32_t generation = mForm->mState->generation;
    Control* control = ControlOf(watched, generation);
    switch (event->type()) {
        case QEvent::KeyPress: {
            if (mResending) return false;
            auto* key = static_cast<QKeyEvent*>(event);
            // KeyDown (a user control's), then KeyPress: the form's preview first, then the control's,
            // each seeing the key as the one before left it.
            if (OfferToUserControl(control, watched, key)) return true;
            if (!mForm || mForm->mState->generation != generation) return true;
            const int original = KeyAsciiOf(key);
            int16_t keyAscii = static_cast<int16_t>(original);
            if (PreviewKey(watched, keyAscii)) return true;
            if (control && control->KeyPress && keyAscii != 0) {
                auto handler = control->KeyPress;
                Dispatch([&] { handler(keyAscii); });
                if (!mForm || mForm->mState->generation != generation) return true;
                if (keyAscii == 0) return true;
            }
            if (keyAscii != original) {
                const QString text(QChar(static_cast<char16_t>(keyAscii & 0xFF)));
                QKeyEvent replaced(QEvent::KeyPress, 0, key->modifiers(), text);
                mResending = true;
                QCoreApplication::sendEvent(watched, &replaced);
                mResending = false;
                return true;
            }
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                if (auto* box = dynamic_cast<TextBox*>(control); box && box->MultiLine()) {
                    if (auto* edit = qobject_cast<QPlainTextEdit*>(box->Widget());
                        edit && !edit->isReadOnly())
                        edit->insertPlainText(QStringLiteral("\t"));
                    return true;
                }
            }
            if (control && IsMenuKey(key) && watched->isWidgetType())
                return RightClickByKeyboard(static_cast<QWidget*>(watched)), true;
            if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::AltModifier &&
                FocusByAccessKey(key->key()))
                return true;
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool escape = key->key() == Qt::Key_Escape;
            // A link label opens by Enter or Space as a click opens it.
            if (auto* link = dynamic_cast<Label*>(control);
                link && link->IsLink() && (enter || key->key() == Qt::Key_Space)) {
                if (auto handler = control->Click) Dispatch(handler);
                return true;
            }
            if (!enter && !escape) return false;
            // A multi-line box keeps Enter for its line breaks.
            if (auto* box = dynamic_cast<TextBox*>(control); enter && box && box->MultiLine()) return false;
            const auto Usable = [this](Control* c) {
                auto* button = c ? qobject_cast<QAbstractButton*>(c->Widget()) : nullptr;
                return button && button->isEnabled() && button->isVisibleTo(mForm->Window()) ? button
                                                                                             : nullptr;
            };
            Control* target = nullptr;
            if (enter && dynamic_cast<CommandButton*>(control)) target = control;
            for (Control* c : mForm->Controls()) {
                if (target) break;
                auto* button = dynamic_cast<CommandButton*>(c);
                if (!button || !c->Widget()) continue;
                if ((enter && button->Default()) || (escape && button->Cancel())) target = c;
            }
            if (!target) return false;
            // A Cancel button hidden with its panel hands Escape to the element of its array that is
            // shown in its place: the same action on another panel of the window.
            if (escape && !Usable(target) && target->Index() >= 0)
                for (Control* c : mForm->Controls())
                    if (c->Name() == target->Name() && c->Index() >= 0 && Usable(c)) {
                        target = c;
                        break;
                    }
            if (QAbstractButton* button = Usable(target)) button->click();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!control) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (control->Defaults().clickOnRelease && mouse->button() == Qt::LeftButton &&
                static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()) &&
                control->Click) {
                auto handler = control->Click;
                Dispatch(handler);
            }
            return false;
        }
        case QEvent::MouseButtonDblClick:
            if (control && control->DblClick) {
                auto handler = control->DblClick;
                Dispatch(handler);
            }
            return false;
        case QEvent::FocusIn:
            if (control)
                TraceKeys("focus " + control->Name() +
                          (control->Index() >= 0 ? "(" + std::to_string(control->Index()) + ")" : ""));
            if (control && control->GotFocus) Dispatch(control->GotFocus);
            return false;
        case QEvent::FocusOut:
            if (control && control->LostFocus) Dispatch(control->LostFocus);
            return false;
        case QEvent::Resize:
            if (control && control->Resize && !mForm->mState->loading) Dispatch(control->Resize);
            return false;
        default:
            return false;
    }
}

// The window's KeyPress, once per key: where the key is first delivered (the window's focus widget, which
// Qt keeps even while it is hidden with its panel, or the window itself). It may change `keyAscii` for the
// control; true when it swallowed the key or the window went.
bool FormEvents::PreviewKey(QObject* watched, int16_t& keyAscii) {
    QWidget* window = mForm->Window();
    QWidget* first = window->focusWidget();
    if (!first) first = window;
    if (watched != first || (first != window && !mForm->mState->keyPreview)) return false;
    if (keyAscii == 0) return false;
    const uint32_t generation = mForm->mState->generation;
    Form* form = mForm;
    Dispatch([&] { form->Form_KeyPress(keyAscii); });
    return keyAscii == 0 || !mForm || mForm->mState->generation != generation;
}

// A key pressed on a user control's surface goes first to the control's KeyDown: a control that takes
// Enter or Space (the hyperlink label opens on them) keeps it from the form. A held key is offered once;
// its repeats go where the first press went, so a held Enter never opens a link and then presses the
// Default button too.
bool FormEvents::OfferToUserControl(Control* control, QObject* watched, const QKeyEvent* key) {
    auto* site = dynamic_cast<UserControlSiteBase*>(control);
    if (!site || watched != site->Widget() || !site->Widget()->hasFocus()) return false;
    int16_t keyCode = KeyCodeOf(key);
    if (keyCode == 0 || keyCode == 9) return false;
    if (key->isAutoRepeat()) return key->key() == mTakenKey;
    mTakenKey = 0;
    int16_t shift = ShiftOf(key->modifiers());
    rt::ObjPtr<UserControl> object(site->Object());
    Dispatch([&] { object->UserControl_KeyDown(keyCode, shift); });
    if (keyCode != 0) return false;
    mTakenKey = key->key();
    return true;
}

bool FormEvents::IsMenuKey(const QKeyEvent* key) {
    const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return (key->key() == Qt::Key_Menu && !(mods & (Qt::ControlModifier | Qt::AltModifier))) ||
           (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// Shift+F10 and the menu key: the control gets the right click it would get from the mouse, at its
// current item (a list's row) or its middle, so whatever its handler pops up opens there. When no handler
// pops one up, the widget's own menu (a text box's editing menu) gets the request.
void FormEvents::RightClickByKeyboard(QWidget* widget) {
    QWidget* target = widget;
    QPoint at = widget->rect().center();
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        target = view->viewport();
        QModelIndex current = view->currentIndex();
        if (!current.isValid() && view->model() && view->model()->rowCount() > 0)
            current = view->model()->index(0, 0);
        if (current.isValid()) current = current.siblingAtColumn(0);
        const QRect row = current.isValid() ? view->visualRect(current) & target->rect() : QRect();
        at = row.isEmpty() ? QPoint(2, 2) : row.center();
    }
    QPointer<QWidget> alive(target);
    const QPoint global = target->mapToGlobal(at);
    SetKeyboardMenuPoint(global);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (alive) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
    const bool shown = KeyboardMenuShown();
    SetKeyboardMenuPoint(std::nullopt);
    if (shown || !alive) return;
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, global);
    gPassingMenuRequest = true;
    QCoreApplication::sendEvent(target, &request);
    gPassingMenuRequest = false;
}

bool FormEvents::FocusByAccessKey(int key) {
    char letter = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) letter = static_cast<char>('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) letter = static_cast<char>('0' + (key - Qt::Key_0));
    if (!letter) return false;
    QWidget* window = mForm->Window();
    std::vector<Control*> order(mForm->Controls());
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->mState->tabIndex < b->mState->tabIndex; });
    const auto Usable = [window](QWidget* w) { return w && w->isEnabled() && w->isVisibleTo(window); };
    const auto FocusAfter = [&](size_t i) {
        for (size_t step = 1; step < order.size(); ++step) {
            QWidget* next = order[(i + step) % order.size()]->Widget();
            if (next && (next->focusPolicy() & Qt::TabFocus) && Usable(next)) {
                next->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < order.size(); ++i) {
        if (!Usable(order[i]->Widget())) continue;
        if (auto* site = dynamic_cast<UserControlSiteBase*>(order[i])) {
            rt::ObjPtr<UserControl> object(site->Object());
            if (!object || object->AccessKeys().find(letter) == std::string::npos) continue;
            if (object->ForwardFocus()) return FocusAfter(i);
            if (object->CanGetFocus()) site->Widget()->setFocus(Qt::ShortcutFocusReason);
            int16_t keyAscii = static_cast<int16_t>(letter);
            Dispatch([&] { object->UserControl_AccessKeyPress(keyAscii); });
            return true;
        }
        auto* label = dynamic_cast<Label*>(order[i]);
        if (!label || !label->mDesign.useMnemonic) continue;
        const std::string& caption = label->StoredCaption();
        bool match = false;
        for (size_t at = 0; at + 1 < caption.size() && !match; ++at) {
            if (caption[at] != '&') continue;
            if (caption[at + 1] == '&') {
                ++at;
                continue;
            }
            match = std::tolower(static_cast<unsigned char>(caption[at + 1])) == letter;
        }
        if (!match) continue;
        // A link takes the focus itself; Enter or Space then opens it.
        if (label->IsLink()) return label->Widget()->setFocus(Qt::ShortcutFocusReason), true;
        return FocusAfter(i);
    }
    return false;
}

// ---- the form ----

Form::Form() : mState(new State) {
    StartToolkit();
}

Form::~Form() {
    if (mState->window) {
        QPointer<FormWindow> window = mState->window;
        TearDown();
        delete window.data();
    }
    if (gLastActive == this) gLastActive = nullptr;
    delete mState;
}

const rt::ClassInfo& Form::GetClass() const {
    static const rt::ClassInfo info("Form", {});
    return info;
}

bool Form::IsLoaded() const {
    return mState->window != nullptr;
}

QWidget* Form::Window() const {
    return mState->window.data();
}

void Form::EnsureLoaded() {
    if (!mState->window) Load();
}

void Form::Load() {
    if (mState->window) return;
    StartToolkit();
    if (!platform::EnsureQtApplication())
        rt::Raise(rt::errCannotCreateObject, "", "No window system for this process");
    InstallAccessibility();
    const bool wasLoading = mState->loading;
    mState->loading = true;
    mState->generation = NextGeneration();
    auto* window = new FormWindow(this);
    mState->window = window;
    mState->shownOnce = false;
    mState->tabOrderSet = false;
    mState->tag.clear();
    mState->font = forms::Font{};
    mState->backColor.reset();
    mState->borderStyle = vbSizable;
    mState->controlBox = mState->minButton = mState->maxButton = true;
    mState->startUpPosition = vbStartUpWindowsDefault;
    mState->mousePointer = vbDefault;
    mState->whatsThisButton = false;
    mState->owner = nullptr;
    mState->keyPreview = false;
    window->setFont(MapFont(mState->font));
    // One face colour: the window's own background is the button face its panels, bars and troughs fill with.
    QPalette face = window->palette();
    face.setColor(QPalette::Window, ToQColor(0x8000000F));
    window->setPalette(face);
    window->resize(ToPixels(4800), ToPixels(3600));
    WatchPointer();
    window->events = new FormEvents(this, window);
    window->installEventFilter(window->events);
    for (Control* c : mControls) c->Create(window);
    ApplyFrame();
    try {
        Design();
        for (Control* c : mControls) c->DesignApplied();
    } catch (...) {
        mState->loading = wasLoading;
        throw;
    }
    mState->loading = wasLoading;
    gLoaded.push_back(this);
    Form_Load();
}

// A window whose code gives no tab order reads as its user does: the controls of each container (the
// window, a frame, a panel) left to right in rows, rows top to bottom, each container's own controls
// right after it. A control whose middle lies above the bottom of a row's first control is in that row.
void Form::ApplyReadingOrder() {
    QWidget* window = mState->window;
    QHash<QWidget*, Control*> byWidget;
    for (Control* c : mControls)
        if (QWidget* w = c->Widget()) byWidget.insert(w, c);
    struct Placed {
        Control* control;
        QRect place;  // in the window
    };
    QHash<Control*, std::vector<Placed>> inside;  // by container; nullptr for the window
    std::vector<Control*> windowless;
    for (Control* c : mControls) {
        QWidget* w = c->Widget();
        if (!w) {
            windowless.push_back(c);
            continue;
        }
        Control* container = nullptr;
        for (QWidget* up = w->parentWidget(); up && up != window && !container; up = up->parentWidget())
            container = byWidget.value(up);
        inside[container].push_back({c, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    }
    std::vector<Control*> order;
    const std::function<void(Control*)> Visit = [&](Control* container) {
        auto it = inside.find(container);
        if (it == inside.end()) return;
        std::vector<Placed> row, rest = std::move(*it);
        inside.erase(it);
        std::stable_sort(rest.begin(), rest.end(),
                         [](const Placed& a, const Placed& b) { return a.place.top() < b.place.top(); });
        for (size_t first = 0; first < rest.size();) {
            size_t end = first + 1;
            while (end < rest.size() && rest[end].place.center().y() <= rest[first].place.bottom()) ++end;
            std::stable_sort(
                rest.begin() + static_cast<std::ptrdiff_t>(first),
                rest.begin() + static_cast<std::ptrdiff_t>(end),
                [](const Placed& a, const Placed& b) { return a.place.left() < b.place.left(); });
            for (size_t i = first; i < end; ++i) {
                order.push_back(rest[i].control);
                Visit(rest[i].control);
            }
            first = end;
        }
    };
    Visit(nullptr);
    // Containers the walk did not reach (a control placed on a windowless one) keep their place at the end.
    for (Control* c : mControls)
        if (auto it = inside.find(c); it != inside.end())
            for (const Placed& p : *it) order.push_back(p.control);
    order.insert(order.end(), windowless.begin(), windowless.end());
    Control::ChainTabOrder(order);
}

bool Form::AskUnload(int16_t mode) {
    int16_t cancel = 0;
    Dispatch([&] { Form_QueryUnload(cancel, mode); });
    if (cancel != 0) return false;
    Dispatch([&] { Form_Unload(cancel); });
    return cancel == 0;
}

void Form::Unload() {
    if (!mState->window || mState->unloading) return;
    if (!AskUnload(vbFormCode)) return;
    if (mState->window) TearDown();
}

void Form::TearDown() {
    QPointer<FormWindow> window = mState->window;
    mState->unloading = true;
    mState->generation = NextGeneration();
    mState->window = nullptr;
    for (Control* c : mControls) c->Destroy();
    gLoaded.erase(std::remove(gLoaded.begin(), gLoaded.end(), this), gLoaded.end());
    if (gLastActive == this) gLastActive = nullptr;
    if (mState->modalLoop) mState->modalLoop->quit();
    if (gLoaded.empty()) LastFormUnloaded();
    if (window) {
        window->form = nullptr;
        if (window->events) window->events->Detach();
        window->hide();
        window->deleteLater();
    }
    mState->unloading = false;
}

void Form::Show(int16_t Modal, Form* OwnerForm) {
    EnsureLoaded();
    QPointer<FormWindow> window = mState->window;
    if (Modal != vbModeless && window->isVisible())
        rt::Raise(400, "", "Form already displayed; can't show modally");
    // A modal window shown without an owner belongs to the active window, as the platform's modal forms
    // and message boxes do.
    Form* owner = OwnerForm != this ? OwnerForm : nullptr;
    if (!owner && Modal != vbModeless) owner = ActiveForm(this);
    if (owner) owner->EnsureLoaded();
    if (FormWindow* ownerWindow = owner ? owner->mState->window.data() : nullptr;
        mState->owner != ownerWindow) {
        mState->owner = ownerWindow;  // an owned window is a dialog: transient, without minimise or maximise
        ApplyFrame();
    }
    if (owner) {
        window->winId();
        owner->Window()->winId();
        window->windowHandle()->setTransientParent(owner->Window()->windowHandle());
    }
    if (!mState->shownOnce) {
        mState->shownOnce = true;
        if (!mState->tabOrderSet) ApplyReadingOrder();
        QRect area;
        if (owner && mState->startUpPosition != vbStartUpManual)
            area = owner->Window()->frameGeometry();
        else if (mState->startUpPosition == vbStartUpOwner || mState->startUpPosition == vbStartUpScreen)
            area = QGuiApplication::primaryScreen()->availableGeometry();
        if (area.isValid()) {
            const QSize size = window->frameGeometry().size();
            window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    NameByLabels();
    if (Modal != vbModeless) window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    // The focus starts on the first control in tab order that can take it.
    if (!window->focusWidget()) {
        std::vector<Control*> order(mControls);
        std::stable_sort(order.begin(), order.end(),
                         [](Control* a, Control* b) { return a->mState->tabIndex < b->mState->tabIndex; });
        for (Control* c : order) {
            QWidget* w = c->Widget();
            if (w && w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    if (Modal == vbModeless) return;
    QEventLoop loop;
    mState->modalLoop = &loop;
    if (mState->window == window && window->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (mState->modalLoop == &loop) mState->modalLoop = nullptr;
    if (window) window->setWindowModality(Qt::NonModal);
}

void Form::Hide() {
    EnsureLoaded();
    mState->window->hide();
    if (mState->window->windowHandle()) mState->window->windowHandle()->setTransientParent(nullptr);
    if (mState->modalLoop) mState->modalLoop->quit();
}

bool Form::Visible() {
    EnsureLoaded();
    return mState->window->isVisible();
}

void Form::SetCaption(const std::string& value) {
    EnsureLoaded();
    mState->window->setWindowTitle(QString::fromStdString(value));
}

void Form::SetIcon(HICON icon) {
    EnsureLoaded();
    mState->window->setWindowIcon(QIcon(QPixmap::fromImage(IconImage(icon))));
}

std::string Form::Tag() {
    EnsureLoaded();
    return mState->tag;
}

void Form::SetTag(const std::string& value) {
    EnsureLoaded();
    mState->tag = value;
}

void Form::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    EnsureLoaded();
    FormWindow* w = mState->window;
    w->move(ToPixels(left), ToPixels(top));
    const QSize frame = w->frameGeometry().size() - w->size();
    QSize client = w->size();
    if (width >= 0) client.setWidth(ToPixels(width) - frame.width());
    if (height >= 0) client.setHeight(ToPixels(height) - frame.height());
    ResizeClient(client.width(), client.height());
}

int32_t Form::ScaleWidth() {
    EnsureLoaded();
    return ToTwips(mState->window->width());
}

int32_t Form::ScaleHeight() {
    EnsureLoaded();
    return ToTwips(mState->window->height());
}

void Form::SetClientSize(int32_t widthTwips, int32_t heightTwips) {
    EnsureLoaded();
    ResizeClient(ToPixels(widthTwips), ToPixels(heightTwips));
}

void Form::ResizeClient(int widthPixels, int heightPixels) {
    const QSize size(widthPixels, heightPixels);
    FormWindow* w = mState->window;
    // A fixed border pins minimum and maximum to the size; code may still change it, so the pin moves along.
    if (IsFixedBorder(mState->borderStyle))
        w->setFixedSize(size);
    else
        w->resize(size);
}

void Form::ApplyFrame() {
    FormWindow* w = mState->window;
    if (!w) return;
    const int32_t style = mState->borderStyle;
    const bool owned = mState->owner != nullptr;
    Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if (style == vbBSNone) flags |= Qt::FramelessWindowHint;
    if (style == vbFixedToolWindow || style == vbSizableToolWindow)
        flags = Qt::Tool | Qt::CustomizeWindowHint;
    if (style != vbBSNone) flags |= Qt::WindowTitleHint;
    const bool fixed = IsFixedBorder(style);
    if (mState->controlBox && style != vbBSNone) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // Only the boxes the form asks for: a fixed dialog may keep its minimise box (the wizard's main
        // window does); a tool window has neither.
        if (mState->minButton && style < vbFixedToolWindow && !owned) flags |= Qt::WindowMinimizeButtonHint;
        if (mState->maxButton && style < vbFixedToolWindow && !owned) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (mState->whatsThisButton && style != vbBSNone) flags |= Qt::WindowContextHelpButtonHint;
    if (w->windowFlags() & Qt::WindowStaysOnTopHint) flags |= Qt::WindowStaysOnTopHint;
    const bool visible = w->isVisible();
    w->setWindowFlags(flags);
    if (fixed)
        w->setFixedSize(w->size());
    else
        w->setMinimumSize(0, 0), w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (visible) w->show();
}

void Form::ClearIcon() {
    EnsureLoaded();
    // An empty QIcon would fall back to the application's icon; a fully transparent one shows nothing.
    QPixmap none(16, 16);
    none.fill(Qt::transparent);
    mState->window->setWindowIcon(QIcon(none));
}

void Form::SetBorderStyle(int32_t value) {
    EnsureLoaded();
    if (value < vbBSNone || value > vbSizableToolWindow) rt::Raise(rt::errInvalidPropertyValue);
    mState->borderStyle = value;
    ApplyFrame();
}

void Form::SetControlBox(bool value) {
    EnsureLoaded();
    mState->controlBox = value;
    ApplyFrame();
}

void Form::SetMinButton(bool value) {
    EnsureLoaded();
    mState->minButton = value;
    ApplyFrame();
}

void Form::SetMaxButton(bool value) {
    EnsureLoaded();
    mState->maxButton = value;
    ApplyFrame();
}

void Form::SetKeyPreview(bool value) {
    EnsureLoaded();
    mState->keyPreview = value;
}

void Form::SetStartUpPosition(int32_t value) {
    EnsureLoaded();
    mState->startUpPosition = value;
}

forms::Font Form::Font() {
    EnsureLoaded();
    return mState->font;
}

void Form::SetFont(const forms::Font& font) {
    EnsureLoaded();
    mState->font = font;
    mState->window->setFont(MapFont(font));
}

OLE_COLOR Form::BackColor() {
    EnsureLoaded();
    return mState->backColor.value_or(0x8000000F);
}

void Form::SetBackColor(OLE_COLOR colour) {
    EnsureLoaded();
    mState->backColor = colour;
    QPalette palette = mState->window->palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    mState->window->setPalette(palette);
    mState->window->setAutoFillBackground(true);
}

void Form::SetMousePointer(int32_t value) {
    EnsureLoaded();
    mState->mousePointer = value;
    if (value == vbDefault)
        mState->window->unsetCursor();
    else
        mState->window->setCursor(CursorOf(value));
}

HWND Form::hWnd() {
    EnsureLoaded();
    return detail::HwndOf(mState->window);
}

std::vector<Form*> LoadedForms() {
    return gLoaded;
}

int32_t DoEvents() {
    if (platform::EnsureQtApplication()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Windows of unloaded forms wait for an event loop to return before they are deleted; a program
        // that never runs one would keep every window it ever unloaded. Outside any handler nothing of
        // theirs is on the stack, so they go now.
        if (!InEventHandler()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return static_cast<int32_t>(gLoaded.size());
}

}  // namespace forms
