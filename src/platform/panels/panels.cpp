#include "platform/panels/panels.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QGuiApplication>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTextEdit>
#include <QUiLoader>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "platform/panels/panel_registry.h"
#include "platform/runtime/services.h"
#include "platform/charts/widgets.h"

namespace platform {
namespace detail {
namespace {

std::map<int, PanelRecord> panels;
int nextHandle = 1;

const char* const kPanelHandle = "_ovPanel";

// Values the program writes raise no event. Signals still run (so links inside the resource file,
// such as a slider and its readout, follow), but value events are not dispatched meanwhile.
int programWrites = 0;
struct ProgramWrite {
  ProgramWrite() { ++programWrites; }
  ~ProgramWrite() { --programWrites; }
  ProgramWrite(const ProgramWrite&) = delete;
  ProgramWrite& operator=(const ProgramWrite&) = delete;
};

// A value the panel shows changed, typed or written by the program.
void NoteValueChange(int panel) {
  if (PanelRecord* p = FindPanel(panel)) ++p->valuesVersion;
}

void DispatchValueEvent(int panel, int control, int event) {
  NoteValueChange(panel);
  if (programWrites == 0) Dispatch(panel, control, event);
}

// Gives a display field the newest value the program wrote into it, before it is painted again.
void ShowPendingValue(QWidget* w);

// Marks a widget the loader made in place of a class it could not make.
const char* const kStandIn = "_ovStandIn";

// The loader quietly puts a plain widget where it cannot make a class (it warns and makes the base
// class the file names instead, through this same call); such a panel would lack a control, so the
// stand-ins are marked as they are made. ("Line" is Designer's name for a ruled QFrame, which it
// makes.)
class Loader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    ++calls_;
    QWidget* w = nullptr;
    if (className == "OvLed") {
      w = new Led(parent);
    } else if (className == "OvStripChart") {
      w = new StripChart(parent);
    } else if (className == "OvGraph") {
      w = new Graph(parent);
    } else {
      const long before = calls_;
      w = QUiLoader::createWidget(className, parent, name);
      // A class made by a call of its own is a base class standing in; none at all leaves a gap.
      if (QWidget* marked = w ? (calls_ != before ? w : nullptr) : parent) marked->setProperty(kStandIn, true);
      return w;
    }
    w->setObjectName(name);
    return w;
  }

 private:
  long calls_ = 0;
};

// Whether the loader had to put a stand-in anywhere in `panel`.
bool HoldsStandIn(QWidget* panel) {
  if (panel->property(kStandIn).isValid()) return true;
  const QList<QWidget*> all = panel->findChildren<QWidget*>();
  return std::any_of(all.begin(), all.end(), [](QWidget* w) { return w->property(kStandIn).isValid(); });
}

// The number, list or slider field a widget is part of, or nullptr. An open drop-down list is a
// window of its own and belongs to no field here: its wheel scrolls the list.
QWidget* ValueField(QWidget* w) {
  for (QWidget* p = w; p && !p->isWindow() && !p->property("panel").isValid(); p = p->parentWidget())
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
        qobject_cast<QAbstractSlider*>(p))
      return p;
  return nullptr;
}

bool HasFocus(QWidget* field) {
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == field || field->isAncestorOf(focus));
}

bool OwnCallback(int panel, int control) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return false;
  if (!control) return static_cast<bool>(p->callback);
  QWidget* w = FindControl(panel, control);
  return w && static_cast<bool>(LookupCallback(*p, w->property("callback").toString()));
}

int RootPanel(int panel) {
  for (PanelRecord* p = FindPanel(panel); p && p->parent; p = FindPanel(panel)) panel = p->parent;
  return panel;
}

// Captions tied to a control (Designer's buddy) that appear, disappear and explain with it.
QList<QLabel*> CaptionsOf(QWidget* control) {
  QList<QLabel*> captions;
  if (QWidget* panel = control->parentWidget())
    for (QLabel* l : panel->findChildren<QLabel*>())
      if (l->buddy() == control) captions << l;
  return captions;
}

bool ChartGesture(QWidget* w, const QMouseEvent* me) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (dynamic_cast<ChartBase*>(p)) return me->button() == Qt::LeftButton;
  return dynamic_cast<ChartBase*>(w) && me->button() == Qt::LeftButton &&
         (me->modifiers() & Qt::ControlModifier);
}

// Turns user input on one widget into callback events. One instance serves every panel.
class InputRouter : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return false;
    switch (ev->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(ev);
        const bool dbl = ev->type() == QEvent::MouseButtonDblClick;
        int event = 0;
        if (me->button() == Qt::LeftButton) event = dbl ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK;
        if (me->button() == Qt::RightButton)
          event = dbl ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK;
        if (!event) return false;
        // A chart's own gestures (Ctrl+click and Ctrl+drag, its LIVE button) are no clicks on
        // the control: they must not change what a click on the chart means to the program.
        if (ChartGesture(w, me)) return false;
        // A right click on a caption is one on its control, so the caption leads to the help.
        auto* caption = qobject_cast<QLabel*>(w);
        auto [panel, control] = owner(me->button() == Qt::RightButton && caption && caption->buddy()
                                          ? caption->buddy()
                                          : w);
        if (!panel) return false;
        // The size-restoring right double click works anywhere a callback of its own does not
        // claim it: the header, the branding, captions and the pages' backgrounds.
        if (event == EVENT_RIGHT_DOUBLE_CLICK && !OwnCallback(panel, control)) {
          panel = RootPanel(panel);
          control = 0;
        }
        Dispatch(panel, control, event);
        return me->button() == Qt::RightButton;  // no context menus: right clicks are the program's
      }
      case QEvent::KeyPress: {
        // The keyboard's way to a control's help: F1, the Menu key or Shift+F10 act as a right
        // click on the focused control.
        auto* ke = static_cast<QKeyEvent*>(ev);
        const bool help = ke->key() == Qt::Key_F1 || ke->key() == Qt::Key_Menu ||
                          (ke->key() == Qt::Key_F10 && ke->modifiers() == Qt::ShiftModifier);
        if (!help) return false;
        auto [panel, control] = owner(w);
        if (!panel || !control) return false;
        Dispatch(panel, control, EVENT_RIGHT_CLICK);
        return true;
      }
      case QEvent::ContextMenu:
        return owner(w).first != 0;
      case QEvent::Wheel: {
        // A wheel turn over a field the user is not working in would change a value unseen (the
        // page merely scrolls past it); only the focused field takes it.
        QWidget* field = ValueField(w);
        return field && owner(w).first && !HasFocus(field);
      }
      case QEvent::Close: {
        auto [panel, control] = owner(w);
        if (!panel || control || w->parentWidget()) return false;
        ev->ignore();  // the program decides whether the window closes
        Dispatch(panel, 0, EVENT_CLOSE);
        return true;
      }
      case QEvent::Show:
        ShowPendingValue(w);
        return false;
      case QEvent::Resize: {
        auto [panel, control] = owner(w);
        if (panel && !control) LayOutAnchoredChildren(w);
        if (panel && !control && w->isVisible()) Dispatch(panel, 0, EVENT_PANEL_SIZE);
        return false;
      }
      default:
        return false;
    }
  }

  // Panel handle and control number (0 for the panel itself) that a widget belongs to.
  static std::pair<int, int> owner(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
      const QVariant c = p->property("control");
      if (c.isValid() && p->property(kPanelHandle).isValid())
        return {p->property(kPanelHandle).toInt(), c.toInt()};
      if (p->property("panel").isValid() && p->property(kPanelHandle).isValid())
        return {p->property(kPanelHandle).toInt(), 0};
    }
    return {0, 0};
  }
};

InputRouter& router() {
  static InputRouter* r = new InputRouter;
  return *r;
}

// Connects a control's own value signals to VAL_CHANGED and COMMIT.
void ConnectValueSignals(int panel, int control, QWidget* w) {
  auto changed = [panel, control] {
    DispatchValueEvent(panel, control, EVENT_VAL_CHANGED);
    DispatchValueEvent(panel, control, EVENT_COMMIT);
  };
  auto commit = [panel, control] { DispatchValueEvent(panel, control, EVENT_COMMIT); };
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    if (b->isCheckable())
      QObject::connect(b, &QAbstractButton::toggled, b, changed);
    else
      QObject::connect(b, &QAbstractButton::clicked, b, commit);
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setKeyboardTracking(false);  // commit on Enter, focus-out or arrow, not per keystroke
    QObject::connect(s, &QSpinBox::valueChanged, s, changed);
  } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
    d->setKeyboardTracking(false);
    QObject::connect(d, &QDoubleSpinBox::valueChanged, d, changed);
  } else if (auto* sl = qobject_cast<QAbstractSlider*>(w)) {
    QObject::connect(sl, &QAbstractSlider::valueChanged, sl, [sl, panel, control] {
      DispatchValueEvent(panel, control, EVENT_VAL_CHANGED);
      if (!sl->isSliderDown()) DispatchValueEvent(panel, control, EVENT_COMMIT);
    });
    QObject::connect(sl, &QAbstractSlider::sliderReleased, sl, commit);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) {
      // A pick from the list commits; so does a typed text on Enter or when the user moves on,
      // unless it is the text committed last. (Enter on a name the list holds raises both
      // signals; inline completion clears the edit's modified mark, so that cannot tell.)
      QObject::connect(c, &QComboBox::activated, c, [c, changed] {
        c->setProperty("_ovCommitted", c->currentText());
        changed();
      });
      QObject::connect(c->lineEdit(), &QLineEdit::editingFinished, c, [c, commit] {
        if (c->currentText() == c->property("_ovCommitted").toString()) return;
        c->setProperty("_ovCommitted", c->currentText());
        commit();
      });
    } else {
      // Items without data stand for their index, so every ring holds a number.
      for (int i = 0; i < c->count(); ++i)
        if (!c->itemData(i).isValid()) c->setItemData(i, i);
      // Choosing the item already shown changes nothing but still commits: the user confirmed it.
      QObject::connect(c, &QComboBox::currentIndexChanged, c,
                       [panel, control] { DispatchValueEvent(panel, control, EVENT_VAL_CHANGED); });
      QObject::connect(c, &QComboBox::activated, c, commit);
    }
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, changed] {
      if (!e->isModified()) return;
      e->setModified(false);
      changed();
    });
  }
}

// The range a number field or slider offers the user, from the resource file. Values the program
// writes may lie outside it; the field then stretches to show them, and shrinks back afterwards.
void RememberTypedRange(QWidget* w) {
  if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setProperty("_ovMin", s->minimum());
    s->setProperty("_ovMax", s->maximum());
  } else if (auto* sl = qobject_cast<QAbstractSlider*>(w)) {
    sl->setProperty("_ovMin", sl->minimum());
    sl->setProperty("_ovMax", sl->maximum());
  }
}

// The range a field needs to show `value` and still offer the user its typed range.
std::pair<int, int> RangeShowing(QWidget* w, int value) {
  return {std::min(w->property("_ovMin").toInt(), value), std::max(w->property("_ovMax").toInt(), value)};
}

// A screen reader announces a control by its caption (its own text for a button or a tick box)
// unless the resource file names it.
void NameForScreenReaders(QWidget* control) {
  if (!control->accessibleName().isEmpty()) return;
  QStringList captions;
  for (QLabel* l : CaptionsOf(control)) captions << l->text();
  if (captions.isEmpty())
    if (auto* b = qobject_cast<QAbstractButton*>(control)) captions << b->text();
  control->setAccessibleName(captions.join(' ').remove('&').simplified());
}

int RegisterPanel(QWidget* w, int parent, std::shared_ptr<const CallbackTable> callbacks) {
  const int handle = nextHandle++;
  PanelRecord rec;
  rec.widget = w;
  rec.parent = parent;
  rec.callbacks = std::move(callbacks);
  w->setProperty(kPanelHandle, handle);
  w->installEventFilter(&router());
  const QString cb = w->property("callback").toString();
  if (!cb.isEmpty()) rec.callback = LookupCallback(rec, cb);
  for (QWidget* child : w->findChildren<QWidget*>()) {
    child->installEventFilter(&router());
    // A wheel turn must not pull focus into a field (and so change it); a click or Tab does.
    if (ValueField(child) == child && child->focusPolicy() == Qt::WheelFocus)
      child->setFocusPolicy(Qt::StrongFocus);
    RememberTypedRange(child);
    // A field is read as its text shows it, so each keystroke changes its value (a number box's
    // text is a line edit of its own).
    if (auto* e = qobject_cast<QLineEdit*>(child))
      QObject::connect(e, &QLineEdit::textChanged, e, [handle] { NoteValueChange(handle); });
    const QVariant c = child->property("control");
    if (!c.isValid()) continue;
    child->setProperty(kPanelHandle, handle);
    // Fields made only to show values; a field put into indicator mode for a while is not one.
    const auto* edit = qobject_cast<QLineEdit*>(child);
    if ((edit && edit->isReadOnly()) || qobject_cast<QLabel*>(child) || dynamic_cast<Led*>(child) ||
        qobject_cast<QLCDNumber*>(child))
      rec.displayControls.insert(c.toInt());
    NameForScreenReaders(child);
    rec.controls[c.toInt()] = child;
    ConnectValueSignals(handle, c.toInt(), child);
  }
  panels[handle] = rec;
  return handle;
}

// Every callback name in a panel must be known; returns false on the first unknown one.
bool CallbacksKnown(QWidget* w, const PanelRecord& binding) {
  QList<QWidget*> all = w->findChildren<QWidget*>();
  all.prepend(w);
  for (QWidget* x : all) {
    const QString cb = x->property("callback").toString();
    if (!cb.isEmpty() && !LookupCallback(binding, cb)) return false;
  }
  return true;
}

QColor ToColor(int rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb) & 0xFFFFFF); }

// Colours set by the program are kept per widget and turned into one style sheet.
void ApplyColorStyle(QWidget* w) {
  QString css;
  const QVariant bg = w->property("_ovBackground"), fg = w->property("_ovText"),
                 btn = w->property("_ovButton");
  const QString self = QString::fromLatin1(w->metaObject()->className());
  if (btn.isValid()) css += QString("background-color: %1;").arg(ToColor(btn.toInt()).name());
  if (bg.isValid()) css += QString("background-color: %1;").arg(ToColor(bg.toInt()).name());
  if (fg.isValid()) css += QString("color: %1;").arg(ToColor(fg.toInt()).name());
  QString sheet = css.isEmpty() ? QString() : self + " { " + css + " }";
  // Dimmed on a colour of the program's (a red running button), the style's grey text would vanish:
  // black or white, whichever stands out, a little faded so that dimmed still looks dimmed.
  const QVariant fill = bg.isValid() ? bg : btn;
  if (fill.isValid()) {
    const QColor c = ToColor(fill.toInt());
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    sheet += QString(" %1:disabled { color: %2; }").arg(self, luminance > 0.5 ? "rgba(0, 0, 0, 150)" : "rgba(255, 255, 255, 200)");
  }
  w->setStyleSheet(sheet);
}

}  // namespace

PanelRecord* FindPanel(int panel) {
  auto it = panels.find(panel);
  if (it == panels.end() || !it->second.widget) return nullptr;
  return &it->second;
}

QWidget* FindControl(int panel, int control) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return nullptr;
  auto it = p->controls.find(control);
  return it == p->controls.end() ? nullptr : it->second.data();
}

void Dispatch(int panel, int control, int event) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return;
  Callback cb = p->callback;  // a copy: the callback may discard its own panel
  if (control) {
    QWidget* w = FindControl(panel, control);
    if (!w) return;
    cb = LookupCallback(*p, w->property("callback").toString());
  }
  if (cb) cb(panel, control, event);
}

}  // namespace detail

using namespace detail;

namespace {

// A file's bytes, opened by its path's own bytes: a folder name that is not valid UTF-8 would not
// survive the trip through a QString.
bool ReadFileBytes(const std::filesystem::path& file, QByteArray& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // In large pieces: the resource file is read once for each panel the program loads.
  bytes.clear();
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) bytes.append(piece, static_cast<qsizetype>(in.gcount()));
  return !in.bad();
}

// The resource file as last loaded: its bytes and the panels not yet taken from it. A program loads
// its panels one after another from one file; it is parsed once for all of them.
struct LoadedFile {
  QByteArray xml;
  QWidget* root = nullptr;  // hidden; lives until another file is loaded
};
LoadedFile loaded;

QWidget* FindPanelIn(QWidget* root, int resourceNumber) {
  QWidget* found = nullptr;
  for (QWidget* w : root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->property("panel").isValid() && w->property("panel").toInt() == resourceNumber) found = w;
  return found;
}

// The panel numbered `resourceNumber` of the file's bytes, from the file as last loaded while it
// still holds that panel, else from a fresh load; nullptr with `failed` set when the bytes do not
// load at all.
QWidget* PanelFromFile(const QByteArray& xml, int resourceNumber, bool& failed) {
  failed = false;
  if (loaded.root && loaded.xml == xml)
    if (QWidget* w = FindPanelIn(loaded.root, resourceNumber)) return w;
  QBuffer buffer;
  buffer.setData(xml);
  buffer.open(QIODevice::ReadOnly);
  // The panels use Qt's own widgets and ours. The loader would load Designer's plug-ins as it is
  // made (one pulls in all of Qt Quick) and only lengthen the start: it is made where it finds none.
  const QStringList libraryPaths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  Loader loader;
  QCoreApplication::setLibraryPaths(libraryPaths);
  QWidget* root = loader.load(&buffer);
  if (!root) {
    failed = true;
    return nullptr;
  }
  delete loaded.root;
  loaded = {xml, root};
  return FindPanelIn(root, resourceNumber);
}

}  // namespace

int LoadPanel(int parent, const std::filesystem::path& file, int resourceNumber,
              std::shared_ptr<const CallbackTable> callbacks) {
  const std::filesystem::path path = file.is_absolute() ? file : GetProjectDir() / file;
  QByteArray xml;
  if (!ReadFileBytes(path, xml)) return -1;
  bool failed = false;
  QWidget* found = PanelFromFile(xml, resourceNumber, failed);
  if (failed) return -1;
  int result = 0;
  PanelRecord binding;
  binding.callbacks = callbacks;
  if (!found)
    result = -2;
  else if (!CallbacksKnown(found, binding))
    result = -3;
  else if (HoldsStandIn(found))
    result = -4;
  if (result < 0) return result;
  QWidget* parentWidget = nullptr;
  if (parent) {
    PanelRecord* pr = FindPanel(parent);
    if (!pr) return -2;
    parentWidget = pr->widget;
  }
  const QRect geometry = found->geometry();
  found->setProperty("_ovDesignSize", geometry.size());
  found->hide();
  found->setParent(parentWidget, parentWidget ? Qt::Widget : Qt::Window);
  found->setGeometry(geometry);
  return RegisterPanel(found, parent, std::move(callbacks));
}

int DisplayPanel(int panel) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  p->widget->show();
  if (p->widget->parentWidget()) p->widget->raise();  // a child panel comes to the front
  return 0;
}

int HidePanel(int panel) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  p->widget->hide();
  return 0;
}

int DiscardPanel(int panel) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  QWidget* w = p->widget;
  // Child panels go with their parent.
  std::vector<int> children;
  for (auto& [h, rec] : panels)
    if (rec.parent == panel) children.push_back(h);
  for (int c : children) DiscardPanel(c);
  panels.erase(panel);
  w->hide();
  w->deleteLater();
  return 0;
}

int SetPanelPos(int panel, int top, int left) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  QWidget* w = p->widget;
  w->setGeometry(left, top, w->width(), w->height());
  return 0;
}

int SetPanelSize(int panel, int height, int width) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  p->widget->resize(width, height);
  return 0;
}

int GetPanelAttribute(int panel, PanelAttr attr, int& value) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  QWidget* w = p->widget;
  switch (attr) {
    case PanelAttr::ZoomState:
      value = w->isMaximized() ? ZOOM_MAXIMISED : w->isMinimized() ? ZOOM_MINIMISED : ZOOM_NORMAL;
      return 0;
    case PanelAttr::Left: value = w->geometry().x(); return 0;
    case PanelAttr::Top: value = w->geometry().y(); return 0;
    case PanelAttr::Width: value = w->width(); return 0;
    case PanelAttr::Height: value = w->height(); return 0;
    case PanelAttr::Visible: value = w->isVisibleTo(w->parentWidget()) || (!w->parentWidget() && w->isVisible()); return 0;
    case PanelAttr::Title: return -2;
  }
  return -2;
}

int SetPanelAttribute(int panel, PanelAttr attr, int value) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  QWidget* w = p->widget;
  const QRect g = w->geometry();
  switch (attr) {
    case PanelAttr::ZoomState:
      w->setWindowState(value == ZOOM_MAXIMISED   ? Qt::WindowMaximized
                        : value == ZOOM_MINIMISED ? Qt::WindowMinimized
                                                  : Qt::WindowNoState);
      return 0;
    case PanelAttr::Left: w->setGeometry(value, g.y(), g.width(), g.height()); return 0;
    case PanelAttr::Top: w->setGeometry(g.x(), value, g.width(), g.height()); return 0;
    case PanelAttr::Width: w->resize(value, g.height()); return 0;
    case PanelAttr::Height: w->resize(g.width(), value); return 0;
    case PanelAttr::Visible: w->setVisible(value != 0); return 0;
    case PanelAttr::Title: return -2;
  }
  return -2;
}

int SetPanelAttribute(int panel, PanelAttr attr, const std::string& value) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  if (attr != PanelAttr::Title) return -2;
  p->widget->setWindowTitle(QString::fromStdString(value));
  return 0;
}

namespace {

// A widget that the resource file pairs with a control through its "companion" property (the
// number box beside a slider); it dims and hides with the control.
QWidget* Companion(QWidget* w) {
  const QString name = w->property("companion").toString();
  if (name.isEmpty() || !w->parentWidget()) return nullptr;
  return w->parentWidget()->findChild<QWidget*>(name);
}

// What a number field shows. A typed number counts before Enter or focus-out confirm it: the
// command buttons take no focus when clicked, so a command must use what the user sees. Text the
// field would refuse (empty, out of range) leaves its value.
int ShownValue(const QSpinBox* s) {
  bool ok = false;
  const int typed = s->locale().toInt(s->cleanText(), &ok);
  return ok && s->hasAcceptableInput() && typed >= s->minimum() && typed <= s->maximum() ? typed
                                                                                       : s->value();
}

// Numeric view of any value control; false when the control has none.
bool ReadNumber(QWidget* w, double& v) {
  if (auto* s = qobject_cast<QSpinBox*>(w)) return v = ShownValue(s), true;
  if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return v = d->value(), true;
  if (auto* sl = qobject_cast<QAbstractSlider*>(w)) {
    // A number typed into the slider's box moves the slider once confirmed, within its range.
    const auto* box = qobject_cast<QSpinBox*>(Companion(sl));
    return v = box ? std::clamp(ShownValue(box), sl->minimum(), sl->maximum()) : sl->value(), true;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return v = b->isChecked() ? 1 : 0, true;
  if (auto* l = dynamic_cast<Led*>(w)) return v = l->isOn() ? 1 : 0, true;
  if (auto* n = qobject_cast<QLCDNumber*>(w)) return v = n->value(), true;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable() || c->currentIndex() < 0) return false;
    const QVariant data = c->currentData();
    v = data.isValid() ? data.toDouble() : c->currentIndex();
    return true;
  }
  QString text;
  if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
  else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
  else return false;
  bool ok = false;
  v = text.trimmed().toDouble(&ok);
  return ok;
}

// Whole numbers a text field shows digit for digit; others it rounds to six digits.
bool ShownWhole(double v) { return v == std::floor(v) && std::fabs(v) < 1e15; }

QString NumberText(double v) {
  return ShownWhole(v) ? QString::number(static_cast<qint64>(v)) : QString::number(v);
}

// The value a display field reports once `v` is written into it.
double ShownNumber(QWidget* w, double v) {
  if (dynamic_cast<Led*>(w)) return v != 0 ? 1 : 0;
  if (qobject_cast<QLCDNumber*>(w) || ShownWhole(v)) return v;
  return NumberText(v).toDouble();
}

bool WriteNumber(QWidget* w, double v) {
  const ProgramWrite guard;
  const int iv = static_cast<int>(std::lround(v));
  // A value outside a control's range widens the range: every value passes through unchanged.
  if (auto* s = qobject_cast<QSpinBox*>(w)) {
    const auto [low, high] = RangeShowing(s, iv);
    s->setRange(low, high);
    return s->setValue(iv), true;
  }
  if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
    d->setRange(std::min(d->minimum(), v), std::max(d->maximum(), v));
    return d->setValue(v), true;
  }
  if (auto* sl = qobject_cast<QAbstractSlider*>(w)) {
    const auto [low, high] = RangeShowing(sl, iv);
    // The number box follows the slider; with a narrower range it would clamp the value back.
    if (auto* box = qobject_cast<QSpinBox*>(Companion(sl))) box->setRange(low, high);
    sl->setRange(low, high);
    return sl->setValue(iv), true;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setChecked(v != 0), true;
  if (auto* l = dynamic_cast<Led*>(w)) return l->setOn(v != 0), true;
  if (auto* n = qobject_cast<QLCDNumber*>(w)) return n->display(v), true;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) return false;
    int index = c->findData(iv);
    if (index < 0) {  // a value the list does not name is shown as its number
      c->addItem(QString::number(iv), iv);
      index = c->count() - 1;
    }
    c->setCurrentIndex(index);
    return true;
  }
  const QString text = NumberText(v);
  // An unchanged value costs no repaint.
  if (auto* e = qobject_cast<QLineEdit*>(w)) return (e->text() != text ? e->setText(text) : void()), true;
  if (auto* l = qobject_cast<QLabel*>(w)) return (l->text() != text ? l->setText(text) : void()), true;
  return false;
}

// Numbers the program writes into display fields reach the screen at most about 30 times a second
// and only while the field can be seen: a stream of hundreds of frames a second would otherwise
// lay out and repaint the window per frame. Reads see the newest value at once; a field shown again
// takes its newest value before it is painted.
class PendingValues {
 public:
  void set(QWidget* w, double v) {
    // A field written again before the tick keeps its entry (and its guard): only the value changes.
    auto [it, fresh] = values_.try_emplace(w);
    if (fresh || !it->second.widget) it->second.widget = w;  // new, or a deleted field's at the same address
    it->second.value = v;
    if (scheduled_) return;
    scheduled_ = true;
    AtNextDisplayTick(nullptr, [this] { showVisible(); });
  }
  const double* find(QWidget* w) {
    auto it = live(w);
    return it == values_.end() ? nullptr : &it->second.value;
  }
  // Writes the pending value into the field now (it is shown, read as text or written otherwise).
  void apply(QWidget* w) {
    auto it = live(w);
    if (it == values_.end()) return;
    const double v = it->second.value;
    values_.erase(it);
    WriteNumber(w, v);
  }

 private:
  struct Value {
    QPointer<QWidget> widget;
    double value;
  };
  // The entry of `w`; one left by a deleted widget at the same address is dropped.
  std::map<QWidget*, Value>::iterator live(QWidget* w) {
    auto it = values_.find(w);
    if (it != values_.end() && !it->second.widget) {
      values_.erase(it);
      return values_.end();
    }
    return it;
  }
  void showVisible() {
    scheduled_ = false;
    for (auto it = values_.begin(); it != values_.end();) {
      QWidget* w = it->second.widget;
      if (!w) {
        it = values_.erase(it);
      } else if (w->isVisible()) {
        const double v = it->second.value;
        it = values_.erase(it);
        WriteNumber(w, v);
      } else {
        ++it;  // a hidden field waits for its next showing
      }
    }
  }
  std::map<QWidget*, Value> values_;
  bool scheduled_ = false;
};

PendingValues& pendingValues() {
  static PendingValues* p = new PendingValues;
  return *p;
}

bool ReadText(QWidget* w, std::string& out) {
  pendingValues().apply(w);
  QString text;
  if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
  else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
  else if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
  else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) text = t->toPlainText();
  else if (auto* t = qobject_cast<QTextEdit*>(w)) text = t->toPlainText();
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
  else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) text = s->text();
  else return false;
  out = text.toStdString();
  return true;
}

bool WriteText(QWidget* w, const std::string& in) {
  pendingValues().apply(w);  // a number written before the text must not overwrite it later
  const ProgramWrite guard;
  const QString text = QString::fromUtf8(in.data(), static_cast<qsizetype>(in.size()));
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(text), true;
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
    if (l->property("_ovFitText").toBool()) l->adjustSize();
    return true;
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (!c->isEditable()) return false;
    c->setEditText(text);
    return true;
  }
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->setPlainText(text), true;
  if (auto* t = qobject_cast<QTextEdit*>(w)) return t->setPlainText(text), true;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(text), true;
  return false;
}

bool ReadShownNumber(QWidget* w, double& v) {
  if (const double* pending = pendingValues().find(w)) return v = *pending, true;
  return ReadNumber(w, v);
}

template <class Fn>
int WithControl(int panel, int control, Fn fn) {
  if (!FindPanel(panel)) return -1;
  QWidget* w = FindControl(panel, control);
  if (!w) return -2;
  return fn(w) ? 0 : -3;
}

}  // namespace

int GetCtrlVal(int panel, int control, std::uint16_t& value) {
  return WithControl(panel, control, [&](QWidget* w) {
    double v = 0;
    if (!ReadShownNumber(w, v)) return false;
    value = static_cast<std::uint16_t>(static_cast<long long>(std::llround(v)));
    return true;
  });
}

int GetCtrlVal(int panel, int control, int& value) {
  return WithControl(panel, control, [&](QWidget* w) {
    double v = 0;
    if (!ReadShownNumber(w, v)) return false;
    value = static_cast<int>(std::llround(v));
    return true;
  });
}

int GetCtrlVal(int panel, int control, double& value) {
  return WithControl(panel, control, [&](QWidget* w) { return ReadShownNumber(w, value); });
}

namespace detail {
namespace {
void ShowPendingValue(QWidget* w) { pendingValues().apply(w); }
}  // namespace
}  // namespace detail

int GetCtrlVal(int panel, int control, std::string& value) {
  return WithControl(panel, control, [&](QWidget* w) { return ReadText(w, value); });
}

int SetCtrlVal(int panel, int control, std::uint16_t value) {
  return SetCtrlVal(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, int value) {
  return SetCtrlVal(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, double value) {
  return WithControl(panel, control, [&](QWidget* w) {
    if (!FindPanel(panel)->displayControls.count(control)) return WriteNumber(w, value);
    pendingValues().set(w, ShownNumber(w, value));
    return true;
  });
}
int SetCtrlVal(int panel, int control, const std::string& value) {
  return WithControl(panel, control, [&](QWidget* w) { return WriteText(w, value); });
}
int SetCtrlVal(int panel, int control, const char* value) {
  return SetCtrlVal(panel, control, std::string(value ? value : ""));
}

std::uint64_t PanelValuesVersion(int panel) {
  const PanelRecord* p = FindPanel(panel);
  return p ? p->valuesVersion : 0;
}

int SetCtrlAttribute(int panel, int control, CtrlAttr attr, int value) {
  return WithControl(panel, control, [&](QWidget* w) {
    switch (attr) {
      case CtrlAttr::Dimmed:
        w->setEnabled(value == 0);
        if (QWidget* c = Companion(w)) c->setEnabled(value == 0);
        return true;
      case CtrlAttr::Visible:
        w->setVisible(value != 0);
        if (QWidget* c = Companion(w)) c->setVisible(value != 0);
        for (QLabel* caption : CaptionsOf(w)) caption->setVisible(value != 0);
        return true;
      case CtrlAttr::IndicatorMode:
        w->setProperty("_ovIndicator", value != 0);
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
          s->setReadOnly(value != 0);
          s->setButtonSymbols(value ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
          e->setReadOnly(value != 0);
        } else {
          w->setAttribute(Qt::WA_TransparentForMouseEvents, value != 0);
          w->setFocusPolicy(value ? Qt::NoFocus : Qt::StrongFocus);
        }
        return true;
      case CtrlAttr::ButtonColor: w->setProperty("_ovButton", value); ApplyColorStyle(w); return true;
      case CtrlAttr::TextColor:
        w->setProperty("_ovText", value < 0 ? QVariant() : QVariant(value));
        ApplyColorStyle(w);
        return true;
      case CtrlAttr::BackgroundColor:
        w->setProperty("_ovBackground", value < 0 ? QVariant() : QVariant(value));
        ApplyColorStyle(w);
        return true;
      case CtrlAttr::TextPointSize: {
        QFont f = w->font();
        f.setPointSize(value);
        w->setFont(f);
        if (w->property("_ovFitText").toBool()) w->adjustSize();
        return true;
      }
      case CtrlAttr::Left: w->move(value, w->y()); return true;
      case CtrlAttr::Top: w->move(w->x(), value); return true;
      case CtrlAttr::TextFont:
      case CtrlAttr::TooltipText: return false;
    }
    return false;
  });
}

int SetCtrlAttribute(int panel, int control, CtrlAttr attr, const std::string& value) {
  return WithControl(panel, control, [&](QWidget* w) {
    if (attr == CtrlAttr::TooltipText) {
      // The help a pointer shows is also what a screen reader tells of the control.
      const QString text = QString::fromStdString(value);
      w->setToolTip(text);
      w->setAccessibleDescription(text);
      for (QLabel* caption : CaptionsOf(w)) caption->setToolTip(text);
      return true;
    }
    if (attr != CtrlAttr::TextFont) return false;
    QFont f = w->font();
    f.setFamily(QString::fromStdString(value));
    w->setFont(f);
    return true;
  });
}

int GetCtrlAttribute(int panel, int control, CtrlAttr attr, int& value) {
  return WithControl(panel, control, [&](QWidget* w) {
    switch (attr) {
      case CtrlAttr::Dimmed: value = w->isEnabled() ? 0 : 1; return true;
      case CtrlAttr::Visible: value = w->isVisibleTo(w->parentWidget()) ? 1 : 0; return true;
      case CtrlAttr::IndicatorMode: value = w->property("_ovIndicator").toBool() ? 1 : 0; return true;
      case CtrlAttr::ButtonColor: value = w->property("_ovButton").toInt(); return w->property("_ovButton").isValid();
      case CtrlAttr::TextColor: value = w->property("_ovText").toInt(); return w->property("_ovText").isValid();
      case CtrlAttr::BackgroundColor:
        value = w->property("_ovBackground").toInt();
        return w->property("_ovBackground").isValid();
      case CtrlAttr::TextPointSize: value = w->font().pointSize(); return true;
      case CtrlAttr::Left: value = w->x(); return true;
      case CtrlAttr::Top: value = w->y(); return true;
      case CtrlAttr::TextFont:
      case CtrlAttr::TooltipText: return false;
    }
    return false;
  });
}

bool RectOnScreen(int left, int top, int width, int) {
  // Judged by the frame: the title bar lies above the client area at (left, top), and enough of it
  // to grab the window (40 pixels wide, half its height) must lie on some screen.
  const int titleBar = std::max(20, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const QRect strip(left, top - titleBar, std::max(1, width), titleBar);
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->availableGeometry().intersected(strip);
    if (common.width() >= std::min(40, strip.width()) && common.height() >= titleBar / 2) return true;
  }
  return false;
}

void GetScreenSize(int& width, int& height) {
  const QRect r = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                   : QRect(0, 0, 1024, 768);
  width = r.width();
  height = r.height();
}

int ClearListCtrl(int panel, int control) {
  auto* c = FindControlAs<QComboBox>(panel, control);
  if (!c || c->isEditable()) return -2;
  const ProgramWrite guard;
  c->clear();
  c->view()->setMinimumWidth(0);
  return 0;
}

int InsertListItem(int panel, int control, int index, const std::string& label, int value) {
  auto* c = FindControlAs<QComboBox>(panel, control);
  if (!c || c->isEditable()) return -2;
  const ProgramWrite guard;
  const int row = index < 0 || index > c->count() ? c->count() : index;
  c->insertItem(row, QString::fromStdString(label), value);
  // The open list is as wide as its longest entry: a device's name cut off is no help in choosing.
  // Only the new entry is measured, so filling a list costs its length, not its square.
  QAbstractItemView* list = c->view();
  const int width = list->sizeHintForIndex(c->model()->index(row, 0)).width() + 2 * list->frameWidth() +
                    list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  if (width > list->minimumWidth()) list->setMinimumWidth(width);
  return 0;
}

int NewCtrl(int panel, CtrlStyle style, const std::string& label, int top, int left) {
  PanelRecord* p = FindPanel(panel);
  if (!p) return -1;
  if (style != CtrlStyle::TextMessage) return -2;
  auto* l = new QLabel(QString::fromStdString(label), p->widget);
  const int number = p->nextNewControl++;
  l->setProperty("control", number);
  l->setProperty(kPanelHandle, panel);
  l->setProperty("_ovFitText", true);  // a run-time label grows with its text and font
  l->move(left, top);
  l->adjustSize();
  l->show();
  p->controls[number] = l;
  return number;
}

int DisplayImageFile(int panel, int control, const std::filesystem::path& file) {
  auto* l = FindControlAs<QLabel>(panel, control);
  if (!l) return -2;
  QByteArray bytes;
  QPixmap pm;
  if (!ReadFileBytes(file, bytes) || !pm.loadFromData(bytes)) return -3;
  l->setPixmap(pm);
  return 0;
}

int ResetTextBox(int panel, int control, const std::string& text) {
  return SetCtrlVal(panel, control, text);
}

int GetTextBoxLine(int panel, int control, int line, std::string& text) {
  std::string all;
  if (const int r = GetCtrlVal(panel, control, all); r < 0) return r;
  const QStringList lines = QString::fromStdString(all).split('\n');
  if (line < 0 || line >= lines.size()) return -4;
  text = lines[line].toStdString();
  return 0;
}

std::vector<std::pair<int, int>> FindControlsByCallback(const std::string& name) {
  std::vector<std::pair<int, int>> found;
  const QString n = QString::fromStdString(name);
  for (const auto& [handle, rec] : panels)
    for (const auto& [number, w] : rec.controls)
      if (w && w->property("callback").toString() == n) found.emplace_back(handle, number);
  return found;
}

int FireCtrlEvent(int panel, int control, int event) {
  if (!FindPanel(panel)) return -1;
  if (control && !FindControl(panel, control)) return -2;
  Dispatch(panel, control, event);
  return 0;
}

}  // namespace platform
