/*
 * Checks that messages of the invoice exchange system are recognised, by file name or by content,
 * and follow their invoice when it is renamed. The first tests hand names and texts straight to
 * ParseCompanionName and FindExchangeMessage. The fixture tests then fill a folder and compare
 * whole logs and folder contents: a preview must log what the run logs and change nothing, and an
 * undo given the run's journal place must bring the folder back. The last test repeats one large
 * run with and without reading ahead and expects the same result.
 */
#include "Invoices.h"
#include "RecordingRunEvents.h"
#include "SignedEnvelope.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Text.h"
#include "renaming/Companions.h"
#include "renaming/FileOps.h"
#include "renaming/KnownNames.h"
#include "renaming/RenameRun.h"
#include "renaming/Undo.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

// A message of the exchange system about the invoice named nomeFile, shaped as the system sends it.
std::string Message(const std::string& root, const std::string& nomeFile, const std::string& prefix = "ns3:")
{
    // The prefix comes with its colon, which the declaration must not have: "ns3:" gives
    // xmlns:ns3, and an empty prefix declares the default namespace.
    const std::string ns = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    // The stylesheet instruction stands ahead of the root, so a reader that took the first
    // tag-like thing for the root would fail on these messages.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<?xml-stylesheet type=\"text/xsl\" href=\"" +
           root + "_v1.0.xsl\"?>\n<" + prefix + root + " " + ns +
           "=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/messaggi/v1.0\" versione=\"1.0\">\n"
           "  <IdentificativoSdI>4561237</IdentificativoSdI>\n  <NomeFile>" +
           nomeFile + "</NomeFile>\n  <MessageId>98765431</MessageId>\n</" + prefix + root + ">\n";
}

std::string Rc(const std::string& nomeFile)
{
    return Message("RicevutaConsegna", nomeFile);
}

// The name the run is expected to give an invoice made by NumberedInvoiceXml; only the number
// varies. The rest follows ACME directly, so it can be an extension or a companion's tail: 205
// with _RC_001.xml ends in "205  01234567890 ACME_RC_001.xml".
std::wstring Named(const std::wstring& numero, const std::wstring& rest = L".xml")
{
    return L"TD01 2019-08-22  " + numero + L"  01234567890 ACME" + rest;
}

TEST(CompanionsTest, NamesThatPointAtAnInvoice)
{
    struct Case
    {
        const wchar_t* name;
        // Stem means that the target lacks its extension and may fit both an .xml and an .xml.p7m
        // invoice; Whole means that the target is the invoice's complete file name.
        TCompanionNameKind kind;
        const wchar_t* target;
        // For a recognised name, target and tail put together give the original back, letter case
        // included; for None both are empty.
        const wchar_t* tail;
    };
    // The type letters are matched in any case, as in _at_12.XML, but the tail keeps them as
    // written.
    constexpr Case cases[] = {
        {L"IT01234567890_11111_RC_001.xml", TCompanionNameKind::Stem, L"IT01234567890_11111", L"_RC_001.xml"},
        {L"IT01234567890_11111_at_12.XML", TCompanionNameKind::Stem, L"IT01234567890_11111", L"_at_12.XML"},
        {L"IT01234567890_11111_NE_001.xml.p7m", TCompanionNameKind::Stem, L"IT01234567890_11111", L"_NE_001.xml.p7m"},
        {L"IT01234567890_11111.xml.p7m_metaDato.xml", TCompanionNameKind::Whole, L"IT01234567890_11111.xml.p7m",
         L"_metaDato.xml"},
        {L"IT01234567890_11111_XX_001.xml", TCompanionNameKind::None, L"", L""}, // no message type
        {L"IT01234567890_11111_RC_.xml", TCompanionNameKind::None, L"", L""},    // no number
        {L"IT01234567890_11111_RC_001.txt", TCompanionNameKind::None, L"", L""}, // no XML
        {L"_RC_001.xml", TCompanionNameKind::None, L"", L""},                    // no invoice
        {L"a.b_RC_001.xml", TCompanionNameKind::None, L"", L""},                 // a stem ends at the first dot
        {L"_metaDato.xml", TCompanionNameKind::None, L"", L""},
        {L"IT01234567890_11111.xml", TCompanionNameKind::None, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::WideToUtf8(c.name));
        const TCompanionName parsed = ParseCompanionName(c.name);
        EXPECT_EQ(parsed.Kind, c.kind);
        EXPECT_EQ(parsed.Target, c.target);
        EXPECT_EQ(parsed.Tail, c.tail);
    }
}

TEST(CompanionsTest, MessagesAreKnownByTheirRootAndNameTheirInvoice)
{
    struct Case
    {
        const char* what;
        std::string head;
        const wchar_t* code;
        const wchar_t* nomeFile;
    };
    // NomeFile is trimmed and its references decoded, so " a&amp;b.xml " becomes a&b.xml. The root
    // of that row is never closed: the beginning of a message is enough. The row without NomeFile
    // cuts 22 characters from a finished message, 10 for the opening tag, 1 for the x and 11 for
    // the closing tag.
    const Case cases[] = {
        {"prefixed, after a stylesheet", Message("NotificaScarto", "IT1_1.xml.p7m"), L"NS", L"IT1_1.xml.p7m"},
        {"default namespace", Message("FileMetadati", "IT1_1.xml", ""), L"MT", L"IT1_1.xml"},
        {"earlier metadata root", Message("MetadatiInvioFile", "a.xml", "types:"), L"MT", L"a.xml"},
        {"comment first, references in the name", "<!-- x --><RicevutaConsegna><NomeFile> a&amp;b.xml </NomeFile>",
         L"RC", L"a&b.xml"},
        {"no NomeFile",
         Message("NotificaEsitoCommittente", "x")
             .replace(Message("NotificaEsitoCommittente", "x").find("<NomeFile>"), 22, ""),
         L"EC", L""},
        {"an invoice", test::NumberedInvoiceXml("1"), L"", L""},
        {"NomeFile inside another root", "<Altro><NomeFile>a.xml</NomeFile></Altro>", L"", L""},
        {"no root", "<?xml version=\"1.0\"?>", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TExchangeMessage message = FindExchangeMessage(os::Utf8ToWide(c.head));
        EXPECT_EQ(message.Code, c.code);
        EXPECT_EQ(message.NomeFile, c.nomeFile);
    }
}

// The samples in tests/data/messages: each is the message its name says, about the invoice its name gives.
TEST(CompanionsTest, SamplesOfEveryMessageKind)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(RIVANOME_TEST_DATA_DIR L"/messages"))) {
        const std::wstring name = entry.path().filename().wstring();
        SCOPED_TRACE(entry.path().filename().string());
        const TCompanionName parsed = ParseCompanionName(name);
        // An assertion that stops the test, because the tail of an unrecognised name would be too
        // short for the substr below.
        ASSERT_NE(parsed.Kind, TCompanionNameKind::None);
        const TExchangeMessage message = FindExchangeMessage(os::Utf8ToWide(test::ReadBytes(entry.path().wstring())));
        // The expected code comes from the name alone: _RC_001.xml gives the two characters after
        // the underscore, RC. A name of the whole-file kind has no such letters and stands for
        // metadata, MT. The comparison is exact, so samples need their codes in capitals.
        const std::wstring code = parsed.Kind == TCompanionNameKind::Whole ? L"MT" : parsed.Tail.substr(1, 2);
        EXPECT_EQ(message.Code, code);
        // Replies of the customer and their discards carry no file name.
        if (code != L"EC" && code != L"SE") {
            // A stem is compared with a dot added, so that an invoice ending in _1111 is not taken
            // for one ending in _11111.
            EXPECT_TRUE(message.NomeFile.starts_with(parsed.Kind == TCompanionNameKind::Whole ? parsed.Target
                                                                                              : parsed.Target + L"."));
        }
        ++count;
    }
    // Without this count an empty folder would pass, as the loop would check nothing. It has to be
    // raised with each sample added.
    EXPECT_EQ(count, 10);
}

using TCompanionEvents = test::TRecordingRunEvents;

class TUndoLines final : public TUndoEvents
{
public:
    // Never asks to stop, so an undo is not cut short by its listener.
    bool StopRequested() override { return false; }
    // The view is copied into a string of its own, as the text behind it need not outlive the
    // call.
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void Yield() override {}

    std::vector<std::wstring> Lines;
};

// Keeps the files to be renamed and the run's journal in two sibling folders, so that the journal
// does not appear in the listings being compared.
class CompanionRunTest : public test::TempDirTest
{
protected:
    // The base class goes first because MakeDir needs its temporary folder. Tests with several
    // rows also call this by hand, after TearDown, to start each row from an empty folder.
    void SetUp() override
    {
        TempDirTest::SetUp();
        fPlace = {vyx::IncludeTrailingDelimiter(MakeDir(L"state")) + L"rivanome", {}};
        fFiles = vyx::IncludeTrailingDelimiter(MakeDir(L"files"));
    }
    void Put(const std::wstring& name, const std::string& bytes) const { (void)WriteFile(L"files/" + name, bytes); }
    // Runs a preview or a real rename and returns the lines it logged; the call's own result is
    // dropped, as the tests judge by log and folder. The input is appended to the folder, so it
    // may be empty or a mask such as *.p7m.
    std::vector<std::wstring> Run(bool preview, const std::wstring& input, bool invoicesOnly = false) const
    {
        TCompanionEvents events;
        events.Input = fFiles + input;
        events.OnlyInvoices = invoicesOnly;
        (void)(preview ? PreviewRun(events) : RenameRun(events, fPlace));
        return events.Lines;
    }

    test::TTraceCapture fTrace;
    // Given to both the run and the undo; the undo has to look where the run has written.
    TJournalPlace fPlace;
    // Ends in a path delimiter, which lets a mask be appended as it is.
    std::wstring fFiles;
};

// Signed as signers write it: BER with indefinite lengths, the content in pieces.
std::string Signed(const std::string& xml)
{
    return test::SignedData(test::Octets(xml, 1000), true);
}

// NOLINTNEXTLINE(readability-function-size): one table of folders, a row per case.
TEST_F(CompanionRunTest, CompanionsFollowTheirInvoiceInPreviewRunAndUndo)
{
    // Opening of a companion's log line, which has a plus sign instead of a number. The rows add
    // the new name and the closing quote.
    const auto rc = [](const std::wstring& what) { return L"   + \"" + what + L"\"  ->  \""; };
    struct Case
    {
        const char* what;
        // Called when its row is reached and not while the table is built, because each row needs
        // a folder of its own. The lambdas refer to the locals of this test, which outlive the
        // table.
        std::function<void()> make;
        std::wstring input;
        std::vector<std::wstring> log; // the run's; the preview's is the same but for its last line
        bool invoicesOnly = false;
    };
    const std::string p7m = Signed(test::NumberedInvoiceXml("205"));
    // The customer's outcome names no file: only its name says whose it is.
    const std::string kOutcome = "<types:NotificaEsitoCommittente xmlns:types=\"http://ivaservizi.agenziaentrate.gov."
                                 "it/docs/xsd/messaggi/v1.0\"><IdentificativoSdI>1</IdentificativoSdI><Esito>EC01"
                                 "</Esito></types:NotificaEsitoCommittente>";
    // The closing count is of invoices: the first row renames six files and still says 1. A listed
    // companion uses up its place in the numbering although its line shows no number, so the lines
    // after it can jump, as from 1) to 3) in the row with colliding names.
    const std::vector<Case> cases = {
        {"invoice with its receipts, metadata and the portal's metadata file",
         [&] {
             // The companions are logged in name order, not in the order they are written here:
             // the metaDato file comes first because a dot sorts before an underscore, then EC,
             // MT, NS and RC.
             Put(L"IT01234567890_11111.xml.p7m", p7m);
             Put(L"IT01234567890_11111_RC_001.xml", Rc("IT01234567890_11111.xml.p7m"));
             Put(L"IT01234567890_11111_NS_001.xml", Message("NotificaScarto", "IT01234567890_11111.xml.p7m"));
             Put(L"IT01234567890_11111_MT_001.xml", Message("FileMetadati", "IT01234567890_11111.xml.p7m"));
             Put(L"IT01234567890_11111.xml.p7m_metaDato.xml", Message("FileMetadati", "IT01234567890_11111.xml.p7m"));
             Put(L"IT01234567890_11111_EC_001.xml", kOutcome);
         },
         L"",
         {L"1) \"IT01234567890_11111.xml.p7m\"  ->  \"" + Named(L"205", L".p7m") + L"\"",
          rc(L"IT01234567890_11111.xml.p7m_metaDato.xml") + Named(L"205", L"_metaDato.xml") + L"\"",
          rc(L"IT01234567890_11111_EC_001.xml") + Named(L"205", L"_EC_001.xml") + L"\"",
          rc(L"IT01234567890_11111_MT_001.xml") + Named(L"205", L"_MT_001.xml") + L"\"",
          rc(L"IT01234567890_11111_NS_001.xml") + Named(L"205", L"_NS_001.xml") + L"\"",
          rc(L"IT01234567890_11111_RC_001.xml") + Named(L"205", L"_RC_001.xml") + L"\"", L"Modificati 1 files."}},
        {"the same with the switch off: today's lines",
         [&] {
             Put(L"IT01234567890_11111.xml.p7m", p7m);
             Put(L"IT01234567890_11111_RC_001.xml", Rc("IT01234567890_11111.xml.p7m"));
         },
         L"",
         {L"1) \"IT01234567890_11111.xml.p7m\"  ->  \"" + Named(L"205", L".p7m") + L"\"",
          L"2) \"IT01234567890_11111_RC_001.xml\" Dati non trovati, forse non \u00E8 un XML.", L"Modificati 1 files."},
         true},
        {"receipts matched by their content alone, renamed by hand, one signed",
         [&] {
             Put(L"IT01234567890_22222.xml", test::NumberedInvoiceXml("22"));
             Put(L"ricevuta.xml", Rc("IT01234567890_22222.xml"));
             // The message has to be unwrapped from its signature before its root can be read. The
             // new tail is built from the code found there, and of the old name only the last
             // extension stays: scarto.xml.p7m ends in _NS_001.p7m.
             Put(L"scarto.xml.p7m", Signed(Message("NotificaScarto", "IT01234567890_22222.xml")));
         },
         L"",
         {L"1) \"IT01234567890_22222.xml\"  ->  \"" + Named(L"22") + L"\"",
          rc(L"ricevuta.xml") + Named(L"22", L"_RC_001.xml") + L"\"",
          rc(L"scarto.xml.p7m") + Named(L"22", L"_NS_001.p7m") + L"\"", L"Modificati 1 files."}},
        {"a receipt reached before its invoice: its own line first, then it follows",
         [&] {
             // The leading 0 sorts it ahead of the invoice. Its invoice is not known yet when its
             // turn comes, so it is first logged as a file without data and then renamed once the
             // invoice has been.
             Put(L"0 ricevuta.xml", Rc("IT01234567890_22222.xml"));
             Put(L"IT01234567890_22222.xml", test::NumberedInvoiceXml("22"));
         },
         L"",
         {L"1) \"0 ricevuta.xml\" Dati non trovati, forse non \u00E8 un XML.",
          L"2) \"IT01234567890_22222.xml\"  ->  \"" + Named(L"22") + L"\"",
          rc(L"0 ricevuta.xml") + Named(L"22", L"_RC_001.xml") + L"\"", L"Modificati 1 files."}},
        {"a receipt of another invoice and one whose invoice is already renamed keep today's lines",
         [&] {
             Put(L"IT01234567890_22222.xml", test::NumberedInvoiceXml("22"));
             Put(L"IT01234567890_33333_RC_001.xml", Rc("IT01234567890_33333.xml"));
             Put(L"altra.xml", Rc("IT01234567890_33333.xml"));
             // This invoice already has its new name and is left alone, so nothing in the folder
             // answers to the old name that the 44444 receipt gives.
             Put(Named(L"44"), test::NumberedInvoiceXml("44"));
             Put(L"IT01234567890_44444_RC_001.xml", Rc("IT01234567890_44444.xml"));
         },
         L"",
         {L"1) \"altra.xml\" Dati non trovati, forse non \u00E8 un XML.",
          L"2) \"IT01234567890_22222.xml\"  ->  \"" + Named(L"22") + L"\"",
          L"3) \"IT01234567890_33333_RC_001.xml\" Dati non trovati, forse non \u00E8 un XML.",
          L"4) \"IT01234567890_44444_RC_001.xml\" Dati non trovati, forse non \u00E8 un XML.",
          L"5) \"" + Named(L"44") + L"\" File con nome gi\u00E0 cambiato.", L"Modificati 1 files."}},
        {"two invoices whose new names collide: each receipt follows its own invoice's suffix",
         [&] {
             Put(L"IT01234567890_55555.xml", test::NumberedInvoiceXml("55"));
             Put(L"IT01234567890_55555_RC_001.xml", Rc("IT01234567890_55555.xml"));
             // Has the same number as the first invoice, hence the same new name, and gets the
             // suffix _001.
             Put(L"IT01234567890_66666.xml", test::NumberedInvoiceXml("55"));
             Put(L"IT01234567890_66666_RC_001.xml", Rc("IT01234567890_66666.xml"));
             // Occupies the name the second receipt would get. The invoice's suffix _001 stays and
             // the receipt's own number goes up instead, giving _001_RC_002.xml.
             Put(Named(L"55", L"_001_RC_001.xml"), "occupato");
         },
         L"*.*",
         {L"1) \"IT01234567890_55555.xml\"  ->  \"" + Named(L"55") + L"\"",
          rc(L"IT01234567890_55555_RC_001.xml") + Named(L"55", L"_RC_001.xml") + L"\"",
          L"3) \"IT01234567890_66666.xml\"  ->  \"" + Named(L"55", L"_001.xml") + L"\"",
          rc(L"IT01234567890_66666_RC_001.xml") + Named(L"55", L"_001_RC_002.xml") + L"\"",
          L"5) \"" + Named(L"55", L"_001_RC_001.xml") + L"\" Dati non trovati, forse non \u00E8 un XML.",
          L"Modificati 2 files."}},
        {"one stem, two invoices: the receipt's head says which",
         [&] {
             Put(L"IT01234567890_77777.xml", test::NumberedInvoiceXml("77"));
             Put(L"IT01234567890_77777.xml.p7m", Signed(test::NumberedInvoiceXml("78")));
             // Its stem fits both invoices, but NomeFile names the .p7m, so it follows number 78.
             Put(L"IT01234567890_77777_RC_001.xml", Rc("IT01234567890_77777.xml.p7m"));
             // Has the same ambiguous stem and no NomeFile to settle it, so it stays where it is
             // rather than follow the wrong invoice.
             Put(L"IT01234567890_77777_EC_001.xml", kOutcome);
         },
         L"",
         {L"1) \"IT01234567890_77777.xml\"  ->  \"" + Named(L"77") + L"\"",
          L"2) \"IT01234567890_77777.xml.p7m\"  ->  \"" + Named(L"78", L".p7m") + L"\"",
          rc(L"IT01234567890_77777_RC_001.xml") + Named(L"78", L"_RC_001.xml") + L"\"",
          L"3) \"IT01234567890_77777_EC_001.xml\" Dati non trovati, forse non \u00E8 un XML.", L"Modificati 2 files."}},
        {"a mask that does not list the receipts",
         [&] {
             Put(L"IT01234567890_11111.xml.p7m", p7m);
             Put(L"IT01234567890_11111_RC_001.xml", Rc("IT01234567890_11111.xml.p7m"));
             Put(L"consegna a mano.xml", Message("NotificaDecorrenzaTermini", "IT01234567890_11111.xml.p7m"));
             // An ordinary invoice outside the mask: it must not be renamed or logged, although
             // the receipts, equally outside the mask, do follow their invoice.
             Put(L"fattura.xml", test::NumberedInvoiceXml("9"));
         },
         L"*.p7m",
         {L"1) \"IT01234567890_11111.xml.p7m\"  ->  \"" + Named(L"205", L".p7m") + L"\"",
          rc(L"consegna a mano.xml") + Named(L"205", L"_DT_001.xml") + L"\"",
          rc(L"IT01234567890_11111_RC_001.xml") + Named(L"205", L"_RC_001.xml") + L"\"", L"Modificati 1 files."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = test::FolderContents(fFiles);
        std::vector<std::wstring> preview = Run(true, c.input, c.invoicesOnly);
        EXPECT_EQ(test::FolderContents(fFiles), before);
        const std::vector<std::wstring> run = Run(false, c.input, c.invoicesOnly);
        EXPECT_EQ(run, c.log);
        // Stops the test here, because back() on an empty log would be undefined.
        ASSERT_FALSE(preview.empty());
        // Takes the count out of the run's last line: "Modificati " is 11 characters and " files."
        // is 7, so the 19 characters of "Modificati 1 files." leave "1". The preview must announce
        // the same number.
        EXPECT_EQ(preview.back(),
                  L"Anteprima: " + run.back().substr(11, run.back().size() - 11 - 7) + L" files da rinominare.");
        // The closing lines are worded differently and have just been compared, so the run's is
        // copied over and the rest must match line for line.
        preview.back() = run.back();
        EXPECT_EQ(preview, run);

        TUndoLines undo;
        (void)UndoRun(L"", undo, fPlace);
        // The undo must restore names and contents, those of the companions included.
        EXPECT_EQ(test::FolderContents(fFiles), before);
        // A fresh folder and journal for the next row; without this, leftovers of one row would
        // appear in the next one's log. After the last row the framework's own TearDown finds a
        // fixture set up as usual.
        TearDown();
        SetUp();
    }
}

// A share's run reads files ahead and holds them: a receipt held so moves with its invoice all the same.
TEST_F(CompanionRunTest, FilesReadAheadFollowAsThoseTakenOneAtATime)
{
    std::vector<std::vector<std::wstring>> logs;
    std::vector<std::vector<std::string>> folders;
    // The run without read-ahead comes first and serves as the reference for the other.
    for (const std::size_t readAhead : {std::size_t{0}, kReadAheadFiles}) {
        for (int n = 0; n < 40; ++n) {
            const std::string id = "IT01234567890_" + std::to_string(10000 + n);
            // Forty invoices share seven numbers, so new names collide again and again and
            // suffixes depend on the order of the work. Reading ahead must not change that order.
            Put(os::Utf8ToWide(id + ".xml"), test::NumberedInvoiceXml(std::to_string(n % 7)));
            Put(os::Utf8ToWide(id + "_RC_001.xml"), Rc(id + ".xml"));
            // True for 0, 3 and so on up to 39, 14 times. The z in front makes the name useless
            // for finding the invoice, which leaves NomeFile, and sorts the message after all the
            // invoices.
            if (n % 3 == 0)
                Put(os::Utf8ToWide("z" + id + ".xml"), Message("NotificaEsito", id + ".xml"));
        }
        TOsFileOps os;
        // Wraps the file operations declared before it, which therefore outlive it.
        TKnownNamesFileOps fileOps(os);
        TCompanionEvents events;
        events.Input = fFiles;
        (void)RenameRun(events, fileOps, readAhead, TReadAheadStart::AtOnce);
        logs.push_back(events.Lines);
        folders.push_back(test::FolderContents(fFiles));
        TearDown();
        SetUp();
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(folders[0], folders[1]);
    // Invoices alone are counted, not the 54 messages that moved with them.
    EXPECT_EQ(logs[0].back(), L"Modificati 40 files.");
    // Receipts and the 14 further messages add up with the invoices to 94 files: despite all the
    // collisions none was overwritten or lost.
    EXPECT_EQ(folders[0].size(), 40u + 40u + 14u);
}

} // namespace
} // namespace rivanome
