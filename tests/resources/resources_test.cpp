// The executable's own resources: every alert dialog as shown, the name strings, the icons, the version block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/alert.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"

namespace {

// Each check reads the resources of the running test executable through Win32 calls with no module
// named, or with that executable's own module. A table of expected dialogs drives the largest
// test: for each row it checks the template's header in memory, then shows the dialog through
// Alert while a DialogDriver records what appeared. The remaining tests load strings, icons and
// the version block directly and compare them with literal values. The dialog test changes the
// global language setting on the way and resets it at its end.
constexpr LONG kNoCaption = 0;
const char kSansSerif[] = "MS Sans Serif";

// A resource number joins an alert number and a language: 5201 is alert 5200 in language 1. The
// test takes the two apart again with % 100.
struct DialogCase {
  int resource;
  int x, y, cx, cy;          // dialog units, from the template
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a row with kNoCaption also says that the
  // dialog has neither of these.
  LONG captionStyle;         // kNoCaption or WS_CAPTION | WS_SYSMENU
  const char* caption;
  const char* font;
  // Keyed by control id and compared as a whole map, so an extra or a missing control fails the
  // test as a changed text does.
  std::map<int, std::string> texts;  // UTF-8, every control
  // Control ids, compared in this order.
  std::vector<int> buttons;
};

// Texts are compared exactly, so spelling, double spaces and line ends count. Rows of one alert
// may differ in more than language: 5502 has two buttons where 5500 and 5501 have three.
const DialogCase kDialogs[] = {
    {5000, 0, 0, 185, 92, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {99, "There is not enougth RAM memory : ^0 K"}}, {1}},
    {5001, 0, 0, 185, 92, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {99, u8"Il n'y a pas assez de mémoire RAM : ^0 K"}}, {1}},
    {5002, 0, 0, 185, 92, kNoCaption, "", kSansSerif,
     {{1, "OK"},
      {99, u8"La memoria viva para la aplicación es insuficiente: se necesitan ^0 K más."}},
     {1}},
    {5200, 50, 50, 191, 98, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {99, "The file ^0 was not found!"}}, {1}},
    {5201, 50, 50, 191, 98, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {99, u8"Le fichier ^0 n'est pas présent!"}}, {1}},
    {5202, 50, 50, 191, 98, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {99, u8"El archivo ^0 no se encontró!"}}, {1}},
    {5300, 0, 0, 183, 52, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {-1, "The file is not of a good type."}}, {1}},
    {5301, 0, 0, 183, 52, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {-1, "Fichier incorrect."}}, {1}},
    {5302, 0, 0, 183, 52, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {-1, "El fichero no es del tipo correcto."}}, {1}},
    {5500, 0, 0, 181, 83, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {2, "Quit"}, {3, "Details"},
      {4, "An error has occured.  You should save your file, quit and reload the software."}},
     {1, 2, 3}},
    {5501, 0, 0, 181, 83, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {2, "Quitter"}, {3, u8"Détails"},
      {4, u8"Une erreur interne s'est produite, nous vous suggérons, dans la mesure du possible, "
          u8"de sauver vos fichiers et de redémarrer!"}},
     {1, 2, 3}},
    {5502, 0, 0, 181, 83, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {2, "Salir"},
      {4, "Se ha producido un error interno.  Le sugerimos que, si es posible, salvaguarde sus "
          "ficheros y reinicialice."}},
     {1, 2}},
    {5600, 0, 0, 147, 69, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {2, "Quit"}, {3, "Out of Memory"}}, {1, 2}},
    {5601, 0, 0, 147, 69, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {2, "Quitter"}, {3, u8"Manque de mémoire."}}, {1, 2}},
    {5602, 0, 0, 147, 69, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {2, "Salir"}, {3, "Memoria interna insuficiente."}}, {1, 2}},
    {5700, 0, 0, 147, 69, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {2, "Out of Memory"}}, {1}},
    {5701, 0, 0, 147, 69, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {2, u8"Manque de mémoire."}}, {1}},
    {5702, 0, 0, 147, 69, WS_CAPTION | WS_SYSMENU, "", kSansSerif,
     {{1, "OK"}, {2, "Memoria insuficiente."}}, {1}},
    {5900, 0, 0, 206, 73, WS_CAPTION | WS_SYSMENU, "Quicktime", "Arial",
     {{1, "OK"},
      {2, u8"This program contains QuickTime™ movies.  \r\n \r\nInstall QuickTime™ ^0."}},
     {1}},
    {5901, 0, 0, 206, 73, WS_CAPTION | WS_SYSMENU, "Quicktime", "Arial",
     {{1, "OK"},
      {2, u8"Ce logiciel contient des films QuickTime™. \r\n \r\nVous devez installer "
          u8"QuickTime™ ^0. ou mieux"}},
     {1}},
    {6100, 0, 0, 247, 120, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {2, "Quit"}, {3, "^0"}}, {1, 2}},
    {6101, 0, 0, 247, 120, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {2, "Quitter"}, {3, "^0"}}, {1, 2}},
    {6102, 0, 0, 247, 120, kNoCaption, "", kSansSerif,
     {{1, "OK"}, {2, "Salir"}, {3, "^0"}}, {1, 2}},
};

// The fixed header of an extended dialog template.
#pragma pack(push, 1)
struct DialogTemplateHeader {
  WORD version, signature;
  DWORD helpId, exStyle, style;
  // The count lies at byte 16 and the position starts at byte 18, with no gap between the fields.
  WORD count;
  short x, y, cx, cy;
};
#pragma pack(pop)

// Returns a pointer into the loaded module, which the caller must not free, or null when the
// resource is missing. In that case size keeps its old value.
const void* ResourceData(const wchar_t* name, const wchar_t* type, DWORD* size = nullptr) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) return nullptr;
  if (size) *size = SizeofResource(nullptr, found);
  return LockResource(LoadResource(nullptr, found));
}

// Each dialog is shown through Alert, with the markers left in place by ^0 standing for itself.
TEST(Resources, EveryAlertDialogShowsItsTextsAndButtons) {
  ParamText("^0", "", "", "");
  for (const DialogCase& c : kDialogs) {
    SCOPED_TRACE(c.resource);
    auto header = static_cast<const DialogTemplateHeader*>(
        ResourceData(MAKEINTRESOURCEW(c.resource), MAKEINTRESOURCEW(5)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->signature, 0xFFFF);
    EXPECT_EQ(header->x, c.x);
    EXPECT_EQ(header->y, c.y);
    EXPECT_EQ(header->cx, c.cx);
    EXPECT_EQ(header->cy, c.cy);

    // 5502 % 100 gives language 2, and the call below gets 5502 - 2 = 5500, so Alert itself has to
    // find its way back to resource 5502.
    PrefSettings.language = static_cast<uint8_t>(c.resource % 100);
    // The driver is made before Alert because that call comes back with the chosen item, too late
    // to act on the dialog.
    DialogDriver driver(1);
    EXPECT_EQ(Alert(static_cast<int16_t>(c.resource - c.resource % 100)), 1);
    driver.Wait();
    // The next line reads element 0, so an empty list must stop the test here. A count of exactly
    // one also shows that no second dialog came up.
    ASSERT_EQ(driver.Seen().size(), 1u);
    const SeenDialog& seen = driver.Seen()[0];
    EXPECT_EQ(seen.style & (WS_CAPTION | WS_SYSMENU), c.captionStyle);
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.fontFace, c.font);
    EXPECT_EQ(seen.defaultButton, 1);
    EXPECT_EQ(seen.texts, c.texts);
    EXPECT_EQ(seen.buttons, c.buttons);
  }
  // The last row leaves language 2 in the global settings, which tests run later in this process
  // would otherwise see.
  ResetSettings();
}

// Alert 5900 in language 2 would be resource 5902; the table above has rows for languages 0 and 1
// alone.
TEST(Resources, NoSpanishQuickTimeDialog) {
  EXPECT_FALSE(FindResourceW(nullptr, MAKEINTRESOURCEW(5902), MAKEINTRESOURCEW(5)));
}

// A missing string and an empty one both give "": LoadStringW answers 0, and the conversion of no
// characters answers 0 too. The length is passed on, so no ending zero gets into the result.
std::string LoadName(UINT id) {
  wchar_t text[64];
  int length = LoadStringW(GetModuleHandleW(nullptr), id, text, 64);
  char utf8[128];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, size);
}

TEST(Resources, DayAndMonthNames) {
  // Seven days and then twelve months in one array, so the months start at index 7.
  const char* const english[] = {
      "Sunday",  "Monday",  "Tuesday",  "Wednesday", "Thursday", "Friday",  "Saturday",
      "January", "February", "March",   "April",     "May",      "June",    "July",
      "August",  "September", "October", "November",  "December"};
  const char* const french[] = {
      "Dimanche", "Lundi",      "Mardi", "Mercredi", "Jeudi",     "Vendredi",  "Samedi",
      "Janvier",  u8"Février",  "Mars",  "Avril",    "Mai",       "Juin",      "Juillet",
      u8"Août",   "Septembre",  "Octobre", "Novembre", u8"Décembre"};
  const struct {
    UINT base;
    const char* const* names;
  } languages[] = {{500, english}, {600, french}};
  for (const auto& language : languages) {
    for (int day = 0; day < 7; day++)
      EXPECT_EQ(LoadName(language.base + day), language.names[day]);
    // Days use offsets 0 to 6 and months 10 to 21, so 507 to 509 and 607 to 609 must hold no text.
    for (int unused = 7; unused < 10; unused++) EXPECT_EQ(LoadName(language.base + unused), "");
    // February in French is string 600 + 10 + 1 = 611 and names[8].
    for (int month = 0; month < 12; month++)
      EXPECT_EQ(LoadName(language.base + 10 + month), language.names[7 + month]);
  }
}

// One 32 x 32 sixteen-colour image per icon: header, palette, image and mask as the packaging
// step patches them.
TEST(Resources, IconsAreSixteenColourImagesOfTheExpectedLayout) {
  // A header of 40 bytes, 16 palette entries of 4, 32 x 32 pixels at half a byte, and 32 mask rows
  // of 4 bytes: 744 in all.
  constexpr DWORD kImageSize = 40 + 64 + 512 + 128;
  for (const wchar_t* name : {L"IDDF_KAVREL", L"IDDF_DOCUMENT"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    EXPECT_TRUE(LoadIconW(GetModuleHandleW(nullptr), name));
    auto group = static_cast<const BYTE*>(ResourceData(name, MAKEINTRESOURCEW(14)));
    ASSERT_TRUE(group);
    WORD count, iconId;
    // The group starts with three WORDs, the count being the third. Copying the bytes avoids
    // reading a WORD through a BYTE pointer.
    std::memcpy(&count, group + 4, 2);
    std::memcpy(&iconId, group + 6 + 12, 2);  // the first entry's resource number
    EXPECT_EQ(count, 1);
    DWORD size = 0;
    auto image = static_cast<const BITMAPINFOHEADER*>(
        ResourceData(MAKEINTRESOURCEW(iconId), MAKEINTRESOURCEW(3), &size));
    ASSERT_TRUE(image);
    EXPECT_EQ(size, kImageSize);
    EXPECT_EQ(image->biSize, 40u);
    EXPECT_EQ(image->biWidth, 32);
    // An icon's header gives the height of image and mask together, 2 x 32.
    EXPECT_EQ(image->biHeight, 64);
    EXPECT_EQ(image->biBitCount, 4);
  }
}

// The numeric version, and each text placeholder as a 30-character field, in the order in which
// the packaging step replaces them.
TEST(Resources, VersionBlockCarriesThePlaceholders) {
  DWORD size = 0;
  auto block = static_cast<const BYTE*>(ResourceData(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16), &size));
  ASSERT_TRUE(block);
  // Three WORDs and the key "VS_VERSION_INFO" with its ending zero take 6 + 32 = 38 bytes, padded
  // to 40. The signature check below confirms the place.
  auto fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(block + 40);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  // Built with a length, so the zeros inside the block do not end the text.
  const std::wstring text(reinterpret_cast<const wchar_t*>(block), size / 2);
  // The search moves only forward, which is what checks the order. The second "F4.7.2" must
  // therefore be found after "KKavrel.exe" and cannot match the first one again.
  size_t at = 0;
  for (const wchar_t* placeholder : {L"MyOwnCompany", L"DESCKavrel", L"F4.7.2", L"P4.7.2",
                                     L"LLegalNotice", L"KKavrel.exe", L"F4.7.2"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(placeholder)));
    std::wstring field = placeholder;
    // "F4.7.2" gets 24 spaces and then a zero, 31 characters in all, so a shorter field does not
    // match.
    field.resize(30, L' ');
    field.push_back(L'\0');
    size_t found = text.find(field, at);
    ASSERT_NE(found, std::wstring::npos);
    at = found + field.size();
  }
}

}  // namespace
