/*
 * Turns the pane's UTF-8 bytes into strings for display, and pasted strings into bytes whose line
 * breaks are all CR LF.
 */
#include "panestrings.h"

#include "utf16blocks.h"

#include <QStringDecoder>

QString FromPaneBytes(std::string_view Bytes) {
    // A leading BOM stays a character, so that columns still match the bytes.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return Decoder(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
}

QString DisplayText(std::string_view Bytes) {
    QString Shown = FromPaneBytes(Bytes);
    // Each swap is one unit for one, which keeps columns unchanged.
    for (QChar& Ch : Shown) {
        if (Ch == u'\n')
            Ch = QChar::LineSeparator;
        else if (Ch == u'\r')
            Ch = QChar(0x240D);
    }
    return Shown;
}

int Utf16Length(std::string_view Bytes) {
    return static_cast<int>(Utf16Units(Bytes));
}

std::string FromOutside(const QString& Pasted) {
    QString Text = Pasted;
    // This comes first, or the CR and the LF of one line end would become two: "a\r\nb" would turn
    // into "a\n\nb".
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QChar::ParagraphSeparator, u'\n');
    Text.replace(QChar::LineSeparator, u'\n');
    Text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return Text.toStdString();
}
