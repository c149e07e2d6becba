/*
 * Checks that the symbols chosen for four kinds of note and for eight sample file names all occur
 * in the list given by Icons::symbolNames().
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "views/students/StudentRecordStyle.h"
#include "views/style/Icons.h"

namespace {

// A symbol missing from the icon table is drawn as a plain circle.
TEST(StudentRecordStyleTest, EveryNoteAndDocumentMarkIsInTheIconTable)
{
    const QStringList known = Icons::symbolNames();
    const QPalette palette;
    for (const NoteType type : { NoteType::Positive, NoteType::Concerning, NoteType::Administrative, NoteType::Neutral }) {
        const QString symbol = StudentRecordStyle::noteKind(type, palette).symbol;
        EXPECT_TRUE(known.contains(symbol)) << symbol.toStdString();
    }
    // The upper-case extension and the name without one are edge cases: each must still get a
    // known symbol.
    for (const char* name : { "a.pdf", "a.JPG", "a.docx", "a.xlsx", "a.pptx", "a.zip", "a.txt", "sans-extension" }) {
        const QString symbol = StudentRecordStyle::fileIcon(QString::fromLatin1(name), palette).symbol;
        EXPECT_TRUE(known.contains(symbol)) << name << " → " << symbol.toStdString();
    }
}

} // namespace
