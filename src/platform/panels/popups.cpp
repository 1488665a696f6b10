#include "platform/panels/popups.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QMessageBox>
#include <deque>
#include <utility>

namespace platform {
namespace {

struct Script {
  bool on = false;
  std::deque<int> confirms;
  std::deque<std::pair<int, std::filesystem::path>> files;
  std::vector<PopupRecord> log;
} script;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QWidget* DialogParent() { return QApplication::activeWindow(); }

}  // namespace

void ScriptPopups(bool on) {
  script = Script{};
  script.on = on;
}

void QueueConfirmAnswer(int answer) { script.confirms.push_back(answer); }

void QueueFileSelectAnswer(int result, const std::filesystem::path& path) {
  script.files.emplace_back(result, path);
}

std::vector<PopupRecord> TakePopupLog() { return std::exchange(script.log, {}); }

int MessagePopup(const std::string& title, const std::string& text) {
  if (script.on) {
    script.log.push_back({"message", title, text});
    return 0;
  }
  // A box of our own: a message box re-wraps long lines mid-phrase, while the texts (the help
  // above all) carry their own line breaks.
  QDialog box(DialogParent());
  box.setWindowTitle(Q(title));
  auto* label = new QLabel(Q(text), &box);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(label);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  box.exec();
  return 0;
}

int ConfirmPopup(const std::string& title, const std::string& text) {
  if (script.on) {
    script.log.push_back({"confirm", title, text});
    if (script.confirms.empty()) return 0;
    const int a = script.confirms.front();
    script.confirms.pop_front();
    return a;
  }
  QMessageBox box(QMessageBox::Question, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No,
                  DialogParent());
  return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int FileSelectPopup(const FileSelectArgs& args, std::filesystem::path& path) {
  if (script.on) {
    script.log.push_back({"file", args.title, path.string()});
    if (script.files.empty()) return 0;
    auto [result, chosen] = script.files.front();
    script.files.pop_front();
    if (result > 0) path = chosen;
    return result;
  }
  std::error_code ec;
  const bool isDir = std::filesystem::is_directory(path, ec);
  const std::filesystem::path dir = isDir ? path : path.parent_path();
  QFileDialog dialog(DialogParent(), Q(args.title), Q(dir.string()), Q(args.filter));
  dialog.setAcceptMode(args.existingOnly ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(args.existingOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // callers ask their own question
  dialog.setOption(QFileDialog::ReadOnly, !args.allowMakeDirectory);
  if (!args.buttonLabel.empty()) dialog.setLabelText(QFileDialog::Accept, Q(args.buttonLabel));
  dialog.selectFile(Q(isDir || path.filename().empty() ? args.defaultFileName
                                                        : path.filename().string()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  const std::filesystem::path chosen = dialog.selectedFiles().front().toStdString();
  path = chosen;
  return std::filesystem::exists(chosen, ec) ? 1 : 2;
}

}  // namespace platform
