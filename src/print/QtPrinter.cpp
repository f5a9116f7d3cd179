/*
 * Jobs share one kept QPrinter, and a chosen output file counts for a single job.
 */
#include "print/QtPrinter.h"

#include <QPrinterInfo>

namespace tw {

bool QtPrinter::installed() const
{
    return fileChosen || !QPrinterInfo::availablePrinterNames().isEmpty();
}

QPaintDevice* QtPrinter::beginJob(const QString& title)
{
    printer.setDocName(title);
    return &printer;
}

void QtPrinter::endJob()
{
    // Otherwise installed() would stay true with no printer present.
    if (fileChosen) {
        fileChosen = false;
        printer.setOutputFileName(QString());
    }
}

} // namespace tw
