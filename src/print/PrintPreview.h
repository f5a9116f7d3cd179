#pragma once

// The print preview: the page surface on a tab of its own with scroll bars,
// and a tool bar (print, printer set-up, zoom, the page buttons and label,
// close) that the window showing the preview puts where it likes. It owns
// its pages, its zoom and its scroll position; what its tool bar asks of
// the program it says with signals. The widgets keep the object names the
// program has always given them: the tab control is "plPrevX".

#include <QPointer>
#include <QTabWidget>
#include <QToolBar>

#include <functional>

class QComboBox;
class QLabel;
class QScrollBar;

namespace tw {

class PageSurface;
class Printer;

class PrintPreview : public QTabWidget {
    Q_OBJECT

public:
    // `printer` answers which printer is current whenever asked; it may give null.
    explicit PrintPreview(std::function<Printer*()> printer, QWidget* parent = nullptr);
    ~PrintPreview() override;

    // The pages, made by makePages and printed from here.
    PageSurface& surface() const { return *m_surface; }
    // Hidden until the preview is shown; the preview deletes it.
    QToolBar* toolBar() const { return m_toolBar; }

    // A showing starts at 100 %.
    void resetZoom();
    // Follows the printer's paper, which a set-up may have changed, and
    // shows the pages anew.
    void refresh();
    // The page label: the page shown and the number of pages.
    void updatePageLabel();

signals:
    void printRequested();
    void printerSetupRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createToolBar();
    void createPage(std::function<Printer*()> printer);
    void zoomChosen();
    void showPreviousPage();
    void showNextPage();
    void placeScrollBars();

    QPointer<QToolBar> m_toolBar;
    QComboBox* m_zoomBox = nullptr;
    QLabel* m_pageLabel = nullptr;
    QWidget* m_page = nullptr;
    PageSurface* m_surface = nullptr;
    QScrollBar* m_horizontal = nullptr;
    QScrollBar* m_vertical = nullptr;
};

} // namespace tw
