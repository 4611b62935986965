// The backup notices in the user's language: every reason of a refused or incomplete restore,
// and every failure to read a picked file, told by texts of the table with its numbers filled
// in, in English and in German (and the full-width colon of Japanese joined without a blank).
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "logic/l10n/app_localizations.h"
#include "logic/shell/profile_backup.h"

namespace quillon::testing {
namespace {

using NoticeWhy = model::RestoreReason::Kind;
using NoticeFileFailure = model::PlainFileRead::Failure;

// The lines under a notice's text, as the window shows them.
QString detailOfNotice(const shell::BackupNotice& notice, const l10n::AppLocalizations& texts) {
  // noticeMessage() puts the notice's own table text first and the lines under it after that, so
  // what the detail checks compare is found by removing the first part.
  const QString message = shell::noticeMessage(notice, texts);
  const QString text = texts.text(notice.text);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns a QString.
  EXPECT_TRUE(message.startsWith(text)) << message.toStdString();
  // Cut by length, so the result is only meaningful when the prefix check above held. It starts
  // with the blank line ("\n\n") that parts text and details, and is empty when the notice has no
  // lines.
  return message.mid(text.size());
}

// Builds by hand the outcome a restore would have for this reason, with no keyboard involved, and
// returns the lines that shell::noticeOf() and noticeMessage() make of it.
QString restoreDetail(const model::RestoreReason& reason, const l10n::AppLocalizations& texts) {
  shell::BackupRestore restore;
  // These two reasons belong to a restore that began to write; each other reason in the table is
  // told as a refusal. A new reason that arises after writing has begun must be added here, or it
  // is tested as refused.
  const bool incomplete = reason.kind == NoticeWhy::notWritten || reason.kind == NoticeWhy::notSaved;
  // The kind and result.refused below must agree, as they both say whether the restore was turned
  // down.
  restore.kind = incomplete ? shell::BackupRestore::Kind::restored : shell::BackupRestore::Kind::refused;
  restore.result.refused = !incomplete;
  // Only notWritten counts failed records: its count of 2 gives failed = 2. notSaved leaves failed
  // at 0, so its notice has to come from the profile not being saved.
  restore.result.failed = reason.kind == NoticeWhy::notWritten ? reason.count : 0;
  restore.result.reason = reason;
  const auto notice = shell::noticeOf(restore);
  // ADD_FAILURE records the failure without leaving the function. The empty string returned then
  // fails the caller's comparison too, and that one names the reason.
  if (!notice) {
    ADD_FAILURE() << "no notice";
    return {};
  }
  return detailOfNotice(*notice, texts);
}

// The comparisons are exact, so they fix the order of the lines, the blanks after the colons and
// the line breaks, not only the words. A changed text in either language table needs the same
// change here.
TEST(BackupNoticeTexts, EachRestoreReasonIsToldInTheUsersLanguageWithItsNumbers) {
  struct Case {
    // Only the fields a reason uses are set; the others keep their defaults and must not appear as
    // lines.
    model::RestoreReason reason;
    const char* english;
    const char* german;
  };
  // The reason decides how a number is captioned. count and expected are "Records read: 40" and
  // "Keys on the keyboard: 87" for listStopped, but "Records in the backup: 68" and "Records on
  // the keyboard: 87" for otherModelKeyCount. bytes is the keyboard's length for listCutShort and
  // the backup's for the two length reasons. Record 0 is printed as "Record: 0", so zero is a
  // number like any other. keyMeasured has a command but names no part, and noKey has no sentence
  // of its own among the lines.
  const std::vector<Case> cases = {
      {{NoticeWhy::noRecords},
       "\n\nThe backup holds none of the records of a profile.",
       "\n\nDie Sicherung enthält keinen der Datensätze eines Profils."},
      {{NoticeWhy::otherProduct},
       "\n\nThe backup was made on another keyboard model.",
       "\n\nDie Sicherung wurde auf einem anderen Tastaturmodell erstellt."},
      {{NoticeWhy::deviceInfoUnread},
       "\n\nThe keyboard's device information could not be read.",
       "\n\nDie Geräteinformationen der Tastatur konnten nicht gelesen werden."},
      {{.kind = NoticeWhy::listUnread, .command = 0x26},
       "\n\nThe keyboard gave none of these records.\nPart of the profile: Lighting effect",
       "\n\nDie Tastatur hat keinen dieser Datensätze geliefert.\nProfilteil: Lichteffekt"},
      {{.kind = NoticeWhy::listCutShort, .command = 0x1C, .record = 5, .bytes = 3},
       "\n\nThe keyboard's records came back cut short.\nPart of the profile: Analog key settings\n"
       "Record: 5\nBytes in the keyboard's record: 3",
       "\n\nDie Datensätze der Tastatur kamen gekürzt zurück.\nProfilteil: Analoge Tasteneinstellungen\n"
       "Datensatz: 5\nBytes im Datensatz der Tastatur: 3"},
      {{.kind = NoticeWhy::listStopped, .command = 0x10, .count = 40, .expected = 87},
       "\n\nThe keyboard's records could not all be read: the read stopped part way.\n"
       "Part of the profile: Key assignments\nRecords read: 40\nKeys on the keyboard: 87",
       "\n\nDie Datensätze der Tastatur konnten nicht alle gelesen werden: Das Lesen brach vorzeitig ab.\n"
       "Profilteil: Tastenbelegung\nGelesene Datensätze: 40\nTasten der Tastatur: 87"},
      {{.kind = NoticeWhy::commandNotOnKeyboard, .command = 0x1D},
       "\n\nThe keyboard has no records of this part of the profile.\nPart of the profile: Advanced keys",
       "\n\nDie Tastatur hat keine Datensätze dieses Profilteils.\nProfilteil: Erweiterte Tasten"},
      {{.kind = NoticeWhy::otherModelKeyCount, .command = 0x10, .count = 68, .expected = 87},
       "\n\nThe backup was made on another keyboard model.\nPart of the profile: Key assignments\n"
       "Records in the backup: 68\nRecords on the keyboard: 87",
       "\n\nDie Sicherung wurde auf einem anderen Tastaturmodell erstellt.\nProfilteil: Tastenbelegung\n"
       "Datensätze in der Sicherung: 68\nDatensätze auf der Tastatur: 87"},
      {{.kind = NoticeWhy::incomplete, .command = 0x1C, .count = 10, .expected = 87},
       "\n\nThe backup is incomplete: it does not hold every record of the keyboard.\n"
       "Part of the profile: Analog key settings\nRecords in the backup: 10\nRecords on the keyboard: 87",
       "\n\nDie Sicherung ist unvollständig: Sie enthält nicht alle Datensätze der Tastatur.\n"
       "Profilteil: Analoge Tasteneinstellungen\nDatensätze in der Sicherung: 10\nDatensätze auf der Tastatur: 87"},
      {{.kind = NoticeWhy::recordOutOfOrder, .command = 0x1D, .record = 3},
       "\n\nA record of the backup is missing or out of order.\nPart of the profile: Advanced keys\nRecord: 3",
       "\n\nEin Datensatz der Sicherung fehlt oder steht an der falschen Stelle.\nProfilteil: Erweiterte Tasten\n"
       "Datensatz: 3"},
      {{.kind = NoticeWhy::otherModelRecordLength, .command = 0x10, .record = 2, .bytes = 12, .expected = 16},
       "\n\nThe backup was made on another keyboard model.\nPart of the profile: Key assignments\nRecord: 2\n"
       "Bytes in the backup's record: 12\nBytes in the keyboard's record: 16",
       "\n\nDie Sicherung wurde auf einem anderen Tastaturmodell erstellt.\nProfilteil: Tastenbelegung\n"
       "Datensatz: 2\nBytes im Datensatz der Sicherung: 12\nBytes im Datensatz der Tastatur: 16"},
      {{.kind = NoticeWhy::recordLength, .command = 0x26, .record = 0, .bytes = 30, .expected = 31},
       "\n\nA record of the backup is not as long as the keyboard's.\nPart of the profile: Lighting effect\n"
       "Record: 0\nBytes in the backup's record: 30\nBytes in the keyboard's record: 31",
       "\n\nEin Datensatz der Sicherung ist nicht so lang wie der der Tastatur.\nProfilteil: Lichteffekt\n"
       "Datensatz: 0\nBytes im Datensatz der Sicherung: 30\nBytes im Datensatz der Tastatur: 31"},
      {{.kind = NoticeWhy::noKey, .command = 0x10, .record = 9},
       "\n\nPart of the profile: Key assignments\nRecord: 9",
       "\n\nProfilteil: Tastenbelegung\nDatensatz: 9"},
      {{.kind = NoticeWhy::keyMeasured, .command = 0x1C, .record = 7},
       "\n\nThe keyboard is measuring a key, so its maximum cannot be kept.\nKey being measured: 7",
       "\n\nDie Tastatur misst gerade eine Taste, daher kann deren Maximum nicht übernommen werden.\n"
       "Gemessene Taste: 7"},
      {{.kind = NoticeWhy::notWritten, .count = 2, .expected = 177},
       "\n\nRecords not written: 2\nRecords to write: 177",
       "\n\nNicht geschriebene Datensätze: 2\nZu schreibende Datensätze: 177"},
      {{NoticeWhy::notSaved},
       "\n\nThe keyboard did not save the restored profile.",
       "\n\nDie Tastatur hat das wiederhergestellte Profil nicht gespeichert."},
  };
  // Both tables are given the same reasons, so a number missing in just one language shows up as a
  // difference in that language alone.
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsDe de;
  for (const auto& c : cases) {
    // The reason in the console's words serves only as the label of a failed comparison, to tell
    // which case of the table it was.
    const std::string console = model::describe(c.reason);
    EXPECT_EQ(restoreDetail(c.reason, en).toStdString(), c.english) << console;
    EXPECT_EQ(restoreDetail(c.reason, de).toStdString(), c.german) << console;
  }
  // A caption ending in a full-width colon takes its value without a blank.
  const l10n::AppLocalizationsJa ja;
  // The same reason and numbers as the notWritten case above, so only the language differs.
  // Compared as QString, since QStringLiteral already holds UTF-16 text.
  EXPECT_EQ(restoreDetail({.kind = NoticeWhy::notWritten, .count = 2, .expected = 177}, ja),
            QStringLiteral("\n\n書き込まれなかったレコード：2\n書き込むレコード：177"));
}

// A restore that kept the keyboard's own record where it has no key says so, with how many
// such places, alone or under the lines of a restore that did not finish.
TEST(BackupNoticeTexts, PlacesKeptWithoutAKeyAreCountedInTheUsersLanguage) {
  // One outcome is used for both halves of this test: first a restore that was saved, then the
  // same one with a failure added.
  shell::BackupRestore restore;
  restore.kind = shell::BackupRestore::Kind::restored;
  restore.result.saved = true;
  // Nothing failed and the profile was saved, which alone would give no notice; the two kept
  // places are what brings one.
  restore.result.kept = 2;
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsDe de;
  const l10n::AppLocalizationsJa ja;
  auto notice = shell::noticeOf(restore);
  // ASSERT, because the lines below dereference the notice, which is undefined for an empty
  // optional.
  ASSERT_TRUE(notice.has_value());
  // The whole message is compared here, so the notice's own text is fixed as well as the line with
  // the number.
  EXPECT_EQ(shell::noticeMessage(*notice, en).toStdString(),
            "The backup was restored. At some places where it holds a key, this keyboard has none; those places "
            "kept the keyboard's own records.\n\nPlaces kept as they were: 2");
  // The other languages are checked for the line below the text only; detailOfNotice() still
  // checks that the message starts with that language's text.
  EXPECT_EQ(detailOfNotice(*notice, de).toStdString(), "\n\nUnverändert gelassene Stellen: 2");
  EXPECT_EQ(detailOfNotice(*notice, ja), QStringLiteral("\n\nそのままにした位置：2"));

  // kept stays at 2 from above, which is why the last line expected below still counts two places.
  restore.result.saved = false;
  restore.result.failed = 1;
  restore.result.reason = {.kind = NoticeWhy::notWritten, .count = 1, .expected = 175};
  notice = shell::noticeOf(restore);
  ASSERT_TRUE(notice.has_value());
  // A restore that did not finish outranks kept places: the text is that of the incomplete
  // restore, and the kept places become one more line under it.
  EXPECT_EQ(notice->text, l10n::TextKey::backupIncomplete);
  // The lines of the reason come first and the kept places last.
  EXPECT_EQ(detailOfNotice(*notice, en).toStdString(),
            "\n\nRecords not written: 1\nRecords to write: 175\nPlaces kept as they were: 2");
}

// Unlike a refusal, a file that could not be read is explained by fileFailure, not by the
// restore's reason, and each failure gives at most one line without numbers.
TEST(BackupNoticeTexts, EachFileFailureIsToldInTheUsersLanguage) {
  struct Case {
    NoticeFileFailure failure;
    const char* english;
    const char* german;
  };
  // Failure::none is left out, as it is no failure. The empty strings of the last case mean that
  // the message ends right after the notice's text.
  const std::vector<Case> cases = {
      {NoticeFileFailure::notFound, "\n\nThe file does not exist.", "\n\nDie Datei existiert nicht."},
      {NoticeFileFailure::noAccess, "\n\nYou are not allowed to read this file.", "\n\nSie dürfen diese Datei nicht lesen."},
      {NoticeFileFailure::notAFile, "\n\nThis is a folder or a device, not a file.",
       "\n\nDies ist ein Ordner oder ein Gerät, keine Datei."},
      {NoticeFileFailure::noData, "\n\nThe file gives no data to read.", "\n\nDie Datei liefert keine Daten zum Lesen."},
      {NoticeFileFailure::tooLarge, "\n\nThe file is larger than a backup can be.",
       "\n\nDie Datei ist größer, als eine Sicherung sein kann."},
      // The system's own error: the notice's text alone.
      {NoticeFileFailure::other, "", ""},
  };
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsDe de;
  for (const auto& c : cases) {
    // A new outcome for each case, so nothing is carried over from the one before.
    shell::BackupRestore restore;
    restore.kind = shell::BackupRestore::Kind::fileNotRead;
    // This text is for the console and must not reach the window. The exact comparisons below
    // would fail if it did, most plainly for Failure::other, where no line at all is expected.
    restore.failure = "in the console's words";
    restore.fileFailure = c.failure;
    const auto notice = shell::noticeOf(restore);
    // A missing notice ends the whole test here, since the next lines dereference it.
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(detailOfNotice(*notice, en).toStdString(), c.english);
    EXPECT_EQ(detailOfNotice(*notice, de).toStdString(), c.german);
  }
}

}  // namespace
}  // namespace quillon::testing
