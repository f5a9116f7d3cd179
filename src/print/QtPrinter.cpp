#include "print/QtPrinter.h"

#include <QPrinterInfo>

namespace tw {

bool QtPrinter::Installed() const
{
    return fileChosen || !QPrinterInfo::availablePrinterNames().isEmpty();
}

QPaintDevice* QtPrinter::BeginJob(const QString& title)
{
    printer.setDocName(title);
    return &printer;
}

void QtPrinter::EndJob()
{
    if (fileChosen) {
        fileChosen = false;
        printer.setOutputFileName(QString());
    }
}

} // namespace tw
