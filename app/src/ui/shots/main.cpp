// quillon_shots: renders the gallery of registered shots into a folder of PNG pictures.
//
//   QT_QPA_PLATFORM=offscreen quillon_shots --out DIR [--filter TEXT] [--list]
//
// Each shot is built once per look in a frame of its size, on a manual clock (animations and
// delays reach their end at once), and written as DIR/<name>[-<variant>]-<look>.png. --filter
// keeps the shots whose name contains TEXT; --list prints the names.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <memory>

#include "logic/l10n/crowdin_localizations.h"
#include "ui/anim/clock.h"
#include "ui/overlay/overlay_host.h"
#include "ui/shots/shot_registry.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look_style.h"

namespace quillon::ui::shots {
namespace {

const TKLTheme& tklLook(Look look) {
  switch (look) {
    case Look::tkl: return TKLTheme::tkl();
    case Look::tklDark: return TKLTheme::tklDark();
    case Look::tavrinDark: return TKLTheme::tavrinDark();
    case Look::tavrin:
    case Look::sixty: break;
  }
  return TKLTheme::tavrin();
}

// The frame of a shot: filled with its look's background.
class ShotFrame : public QWidget {
 public:
  explicit ShotFrame(Look look) : _look(look) {
    setAttribute(Qt::WA_DontShowOnScreen);
    new FrameTheme(this, frameOf(look), tklLook(look));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor fill = _look == Look::sixty ? qcolor(SixtyTheme::lightMode().surface)
                                             : qcolor(tklTheme(this).backgroundColor);
    p.fillRect(rect(), fill);
  }

 private:
  Look _look;
};

class Context : public ShotContext {
 public:
  Context(const Shot& shot, Look look, QDir out) : _shot(shot), _look(look), _out(out) {
    _frame = std::make_unique<ShotFrame>(look);
    _frame->resize(shot.size);
    _frame->show();
  }
  ~Context() override {
    _frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Look look() const override { return _look; }
  QWidget* frame() override { return _frame.get(); }
  ManualClock& clock() override { return _clock; }
  void settle() override {
    QCoreApplication::sendPostedEvents();
    _clock.settle();
    QCoreApplication::sendPostedEvents();
  }
  void advance(int ms) override { _clock.advance(ms); }
  void capture(const QString& variant) override {
    settleLayout();
    QString name = _shot.name;
    if (!variant.isEmpty()) name += u'-' + variant;
    name += u'-' + QLatin1String(lookName(_look)) + QStringLiteral(".png");
    const QString path = _out.filePath(name);
    if (!_frame->grab().save(path)) {
      std::fprintf(stderr, "quillon_shots: cannot write %s\n", qPrintable(path));
      _failed = true;
    } else {
      ++_written;
    }
  }
  int written() const { return _written; }
  bool failed() const { return _failed; }

 private:
  void settleLayout() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
  }

  const Shot& _shot;
  Look _look;
  QDir _out;
  ManualClock _clock;
  std::unique_ptr<ShotFrame> _frame;
  int _written = 0;
  bool _failed = false;
};

int run(QApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders the toolkit's gallery to PNG files."));
  parser.addHelpOption();
  QCommandLineOption out({QStringLiteral("o"), QStringLiteral("out")},
                         QStringLiteral("Folder for the pictures."), QStringLiteral("DIR"));
  QCommandLineOption filter({QStringLiteral("f"), QStringLiteral("filter")},
                            QStringLiteral("Only shots whose name contains TEXT."),
                            QStringLiteral("TEXT"));
  QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print the shots' names."));
  QCommandLineOption locale(QStringLiteral("locale"),
                            QStringLiteral("The texts of this language (a tag: ru, de, ...)."),
                            QStringLiteral("TAG"));
  parser.addOptions({out, filter, list, locale});
  parser.process(app);

  const QString pattern = parser.value(filter);
  if (parser.isSet(list)) {
    QTextStream stdoutStream(stdout);
    for (const Shot& shot : registeredShots()) {
      if (shot.name.contains(pattern)) stdoutStream << shot.name << '\n';
    }
    return 0;
  }
  if (!parser.isSet(out)) {
    std::fprintf(stderr, "quillon_shots: --out DIR is required\n");
    return 2;
  }
  QDir dir(parser.value(out));
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "quillon_shots: cannot make %s\n", qPrintable(dir.path()));
    return 1;
  }
  registerFonts();
  // English unless a language is asked for (the system's languages never are).
  l10n::LocalizationScope texts(nullptr, [] { return std::vector<l10n::Locale>{}; });
  if (parser.isSet(locale)) {
    texts.setLocale(l10n::Locale::fromTag(parser.value(locale)));
    setLocalizationScope(&texts);
  }
  int written = 0, shotsRun = 0;
  bool failed = false;
  for (const Shot& shot : registeredShots()) {
    if (!shot.name.contains(pattern)) continue;
    ++shotsRun;
    for (Look look : shot.looks) {
      Context ctx(shot, look, dir);
      QCoreApplication::sendPostedEvents();
      shot.build(ctx);
      if (ctx.written() == 0) ctx.capture({});
      written += ctx.written();
      failed = failed || ctx.failed();
    }
  }
  setLocalizationScope(nullptr);
  std::printf("quillon_shots: %d pictures of %d shots in %s\n", written, shotsRun,
              qPrintable(dir.absolutePath()));
  if (shotsRun == 0) {
    std::fprintf(stderr, "quillon_shots: no shot matches \"%s\"\n", qPrintable(pattern));
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace quillon::ui::shots

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(new quillon::ui::LookStyle);
  return quillon::ui::shots::run(app);
}
