// quillon_shots: renders the gallery of registered shots into a folder of PNG pictures.
//
//   QT_QPA_PLATFORM=offscreen quillon_shots --out DIR [--filter TEXT]... [--list]
//       [--locale TAG] [--backwards] [--compare-with DIR2]
//
// Each shot is built once per look in a frame of its size, on a manual clock (animations and
// delays reach their end at once), and written as DIR/<name>[-<variant>]-<look>.png. --filter
// keeps the shots whose name contains one of the TEXTs; --list prints the names. --backwards
// runs the shots in the opposite order; --compare-with compares every picture with the one of
// the same name in DIR2, pixel by pixel, and fails when any differs or is missing there
// (tools/check_gallery_repeatable.sh).
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPainter>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "device/app_context.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/script/macro_recorder.h"
#include "ui/anim/clock.h"
#include "ui/overlay/overlay_host.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"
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

// Pictures compared with those of an earlier run.
struct Comparison {
  std::optional<QDir> earlier;
  int compared = 0;
  int differing = 0;

  // Compares the picture `name` with the earlier run's; says how it differs.
  void check(const QString& name, const QImage& picture) {
    if (!earlier) return;
    ++compared;
    const QString path = earlier->filePath(name);
    const QImage before(path);
    if (before.isNull()) {
      ++differing;
      std::fprintf(stderr, "quillon_shots: %s: no such picture in %s\n", qPrintable(name),
                   qPrintable(earlier->path()));
      return;
    }
    const QImage a = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage b = before.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size()) {
      ++differing;
      std::fprintf(stderr, "quillon_shots: %s: %dx%d here, %dx%d in %s\n", qPrintable(name),
                   a.width(), a.height(), b.width(), b.height(), qPrintable(earlier->path()));
      return;
    }
    qint64 pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
      const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x) pixels += rowA[x] != rowB[x] ? 1 : 0;
    }
    if (pixels == 0) return;
    ++differing;
    std::fprintf(stderr, "quillon_shots: %s differs from %s in %lld pixels\n", qPrintable(name),
                 qPrintable(earlier->path()), static_cast<long long>(pixels));
  }
};

class Context : public ShotContext {
 public:
  Context(const Shot& shot, Look look, QDir out, Comparison& comparison)
      : _shot(shot), _look(look), _out(out), _comparison(comparison) {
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
    const QImage picture = _frame->grab().toImage();
    if (!picture.save(path)) {
      std::fprintf(stderr, "quillon_shots: cannot write %s\n", qPrintable(path));
      _failed = true;
    } else {
      ++_written;
    }
    _comparison.check(name, picture);
  }
  void fail(const QString& why) override {
    std::fprintf(stderr, "quillon_shots: %s in the look %s: %s\n", qPrintable(_shot.name),
                 lookName(_look), qPrintable(why));
    _failed = true;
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
  Comparison& _comparison;
  ManualClock _clock;
  std::unique_ptr<ShotFrame> _frame;
  int _written = 0;
  bool _failed = false;
};

// What a shot may change, taken before it and put back after it, so that each shot finds
// what the first one found and a run does not depend on the order or choice of its shots:
// the simulated keyboards (with the device models opened on them), the application-wide
// values (at their start when the first shot runs), the macro recorder's settings, the TKL
// look of views outside a frame, and the texts' scope with its language.
class StateKept {
 public:
  StateKept(l10n::LocalizationScope& texts, bool textsShown)
      : _texts(texts),
        _textsShown(textsShown),
        _locale(texts.resolvedLocale()),
        _tkl(TKLTheme::instance()),
        _recorder(script::MacroRecorder::settings()) {}
  ~StateKept() {
    model::AppContext::instance().reset();
    script::MacroRecorder::settings() = _recorder;
    TKLTheme::setInstance(_tkl);
    if (!(_texts.resolvedLocale() == _locale)) _texts.setLocale(_locale);
    setLocalizationScope(_textsShown ? &_texts : nullptr);
  }
  StateKept(const StateKept&) = delete;
  StateKept& operator=(const StateKept&) = delete;

 private:
  SimKeyboardsKept _keyboards;
  l10n::LocalizationScope& _texts;
  bool _textsShown;
  l10n::Locale _locale;
  TKLTheme _tkl;
  script::MacroRecorderSettings _recorder;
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
  // (Not "reverse": that is the toolkit's own option for a right-to-left layout.)
  QCommandLineOption backwards(QStringLiteral("backwards"),
                               QStringLiteral("Run the shots in the opposite order."));
  QCommandLineOption compareWith(QStringLiteral("compare-with"),
                                 QStringLiteral("Compare every picture with the one in DIR2."),
                                 QStringLiteral("DIR2"));
  parser.addOptions({out, filter, list, locale, backwards, compareWith});
  parser.process(app);

  const QStringList patterns = parser.values(filter);
  const auto chosen = [&patterns](const Shot& shot) {
    return patterns.isEmpty() || std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) {
             return shot.name.contains(p);
           });
  };
  std::vector<const Shot*> shots;
  for (const Shot& shot : registeredShots()) {
    if (chosen(shot)) shots.push_back(&shot);
  }
  if (parser.isSet(backwards)) std::reverse(shots.begin(), shots.end());
  if (parser.isSet(list)) {
    QTextStream stdoutStream(stdout);
    for (const Shot* shot : shots) stdoutStream << shot->name << '\n';
    return 0;
  }
  Comparison comparison;
  if (parser.isSet(compareWith)) comparison.earlier = QDir(parser.value(compareWith));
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
  for (const Shot* shot : shots) {
    ++shotsRun;
    for (Look look : shot->looks) {
      const StateKept kept(texts, parser.isSet(locale));
      Context ctx(*shot, look, dir, comparison);
      QCoreApplication::sendPostedEvents();
      shot->build(ctx);
      if (ctx.written() == 0) ctx.capture({});
      written += ctx.written();
      failed = failed || ctx.failed();
    }
  }
  setLocalizationScope(nullptr);
  std::printf("quillon_shots: %d pictures of %d shots in %s\n", written, shotsRun,
              qPrintable(dir.absolutePath()));
  if (comparison.earlier) {
    std::printf("quillon_shots: %d of %d pictures differ from %s\n", comparison.differing,
                comparison.compared, qPrintable(comparison.earlier->absolutePath()));
  }
  if (shotsRun == 0) {
    std::fprintf(stderr, "quillon_shots: no shot matches \"%s\"\n",
                 qPrintable(patterns.join(QStringLiteral("\", \""))));
    return 1;
  }
  return failed || comparison.differing > 0 ? 1 : 0;
}

}  // namespace
}  // namespace quillon::ui::shots

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(new quillon::ui::LookStyle);
  return quillon::ui::shots::run(app);
}
