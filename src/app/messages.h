// Every text in Hebrew that the host shows the user: the route errors the pages
// show, the kit page's notice, the credit line of the pages and the message box
// at start. A failure's own cause (the system's words, a path) never goes to
// the page; the route logs it (store/log.h) and answers with one of these.
#pragma once

#include <string_view>

namespace app::messages {

// The request's body is not what the route reads.
inline constexpr std::string_view kBadInput = "המידע שנשלח לא תקין";
// A file of the host or for the user could not be written.
inline constexpr std::string_view kSaveFailed = "השמירה לא הצליחה";
// data.json could not be written, where the system says why and the user can act.
inline constexpr std::string_view kSaveFailedDiskFull =
    "השמירה לא הצליחה: הדיסק מלא. פנו מקום בדיסק ונסו שוב.";
inline constexpr std::string_view kSaveFailedDenied =
    "השמירה לא הצליחה: אין הרשאה לכתוב בתיקיית התוכנה. בדקו את ההרשאות שלה ונסו שוב.";
inline constexpr std::string_view kSaveFailedReadOnly =
    "השמירה לא הצליחה: תיקיית התוכנה לקריאה בלבד. אפשר לשמור קובץ גיבוי במקום אחר.";
// No stored backup of that day.
inline constexpr std::string_view kNotFound = "לא נמצא";
// A 51st sheet of the user's own: they keep up to 50 (prefs.h, kSheetsKept).
inline constexpr std::string_view kSheetsFull =
    "אפשר לשמור עד 50 גיליונות. כדאי למחוק גיליון שכבר לא צריך.";
// The Word file could not be made or written.
inline constexpr std::string_view kWordFailed = "שמירת קובץ ה-Word לא הצליחה";
// PDF export without Edge, and a PDF export that failed.
inline constexpr std::string_view kPdfNeedsEdge =
    "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם "
    "\"Microsoft Print to PDF\".";
inline constexpr std::string_view kPdfFailed =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
// A PDF export the user cancelled.
inline constexpr std::string_view kPdfCancelled = "שמירת ה-PDF בוטלה.";
// An address that /api/link does not open.
inline constexpr std::string_view kBadLink = "קישור לא תקין";
// The kit page of a print job that is gone.
inline constexpr std::string_view kKitGone = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";
// A route that failed in a way it does not know.
inline constexpr std::string_view kUnexpected = "משהו לא הצליח. נסו שוב.";
// The message box when the program cannot start (no port, no secure random source).
inline constexpr std::string_view kCannotStart =
    "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.";
// The message box when the system names no home folder for the user's work.
inline constexpr std::string_view kNoHomeFolder =
    "התוכנה לא הצליחה להיפתח: לא נמצאה תיקיית הבית של המשתמש.";

// The credit line at the foot of the pages: its label for screen readers, and
// the two lines it shows around the maker's name.
inline constexpr std::string_view kCreditLabel = "נבנה על ידי Korvid. לכל התוכנות החינמיות";
inline constexpr std::string_view kCreditBuiltBy = "נבנה ע״י";
inline constexpr std::string_view kCreditAllPrograms = "לכל התוכנות החינמיות ←";

}  // namespace app::messages
