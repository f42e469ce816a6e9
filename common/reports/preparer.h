#pragma once
// The preparer of a template, shared by its units: compiling (template nodes into bands,
// objects and expressions), layout (bands over pages, groups, aggregates, page breaks) and
// rendering (one band's objects into prepared items). Only the engine's units include it.
#include "reports/engine.h"
#include "reports/error.h"
#include "reports/expression.h"

#include <QFontMetricsF>
#include <QImage>
#include <deque>
#include <optional>

namespace reports::preparing {

using expr::Aggregate;
using expr::Expression;
using expr::System;

const QChar kTotalPagesMark(0xE000);

enum class BandKind {
    ReportTitle, ReportSummary, PageHeader, PageFooter, Header, Footer, MasterData,
    DetailData, SubdetailData, GroupHeader, GroupFooter, ColumnHeader, ColumnFooter, Overlay,
    Child, Other,
};

inline bool isDataKind(BandKind k)
{
    return k == BandKind::MasterData || k == BandKind::DetailData || k == BandKind::SubdetailData;
}

// Bound of the chains of child bands and of the nesting of data bands.
constexpr int kMaxBandChain = 64;

struct Part {
    QString literal;
    int expr = -1;
    bool totalPages = false;
    // A format written after the expression ("[SUM(...) #n%2,2n]"), instead of the object's.
    std::optional<DisplayFormat> format;
};

struct CBand;
struct CPage;

struct CObject {
    enum Type { Memo, Picture, Line, Shape, Check, Barcode, Subreport };
    Type type = Memo;
    QString name;
    QRectF rect;
    // Text objects.
    std::vector<Part> parts;
    bool single = false;
    DisplayFormat format;
    bool hideZeros = false;
    TextItem proto;
    enum Stretch { NoStretch, Actual, Max };
    Stretch stretch = NoStretch;
    std::optional<QFontMetricsF> metrics;
    bool autoWidth = false;
    // Value sources of the other objects.
    int expr = -1;
    int dsSlot = -1;
    int column = -1;
    std::vector<Part> linkParts;   // picture file link
    QString baseFolder;
    // Pictures.
    ImageItem image;
    QImage staticImage;
    bool stretched = true;
    bool keepAspect = true;
    bool center = false;
    // Lines, shapes, check boxes, bar codes.
    LineItem line;
    ShapeItem shape;
    CheckItem check;
    bool staticChecked = false;
    BarcodeItem barcode;
    QString barType;
    QString staticData;
    bool showText = true;
    // Subreports: the page laid out inside the band.
    QString subPageName;
    CPage *subPage = nullptr;
};

struct CBand {
    BandKind kind = BandKind::Other;
    QString name;
    QString type;
    double top = 0;
    double left = 0;
    double height = 0;
    bool stretched = false;
    bool startNewPage = false;
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    bool reprintOnNewPage = false;
    bool printIfEmpty = false;
    bool visible = true;
    int dsSlot = -1;
    QString dataSetName;
    int rowCount = 0;
    int condition = -1;
    // Data bands: the rows shown are those where the filter holds; a filter that compares a
    // field of the band's own data set with a value finds its rows through an index.
    int filter = -1;
    bool keyed = false;
    expr::KeyMatch key;
    const DataSet *indexed = nullptr;
    QHash<QString, std::vector<int>> index;
    QString childName;
    CBand *child = nullptr;
    std::vector<CObject> objects;
};

struct Group {
    CBand *header = nullptr;
    CBand *footer = nullptr;
    QVariant last;
};

// A data band with its column header, group headers, group footers and footer, and the
// detail blocks printed after each of its rows.
struct Block {
    CBand *header = nullptr;
    std::vector<Group> groups;
    CBand *master = nullptr;
    CBand *footer = nullptr;
    Block *parent = nullptr;
    std::vector<std::unique_ptr<Block>> details;
    bool headerPrinted = false;
    bool inGroups = false;
};

struct CPage {
    QString name;
    QSizeF paper;
    double left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::unique_ptr<CBand>> bands;
    CBand *title = nullptr;
    CBand *summary = nullptr;
    CBand *pageHeader = nullptr;
    CBand *pageFooter = nullptr;
    CBand *columnHeader = nullptr;
    CBand *columnFooter = nullptr;
    CBand *overlay = nullptr;
    CBand pageObjects;              // objects placed on the page outside any band
    std::vector<std::unique_ptr<Block>> blocks;
    int columns = 1;
    double columnWidth = 0;
    bool subreport = false;         // laid out inside the band of a subreport object
};

struct DsSlot {
    QString name;
    DataSetPtr ds;
    int row = 0;
    // A query of the template whose parameters read other data: run again for each row of
    // the band that shows it.
    const Node *query = nullptr;
    bool dependent = false;
};

struct VarSlot {
    QString name;
    QVariant value;
    QString expression;
    bool evaluated = false;
    bool inProgress = false;
};

struct AggSlot {
    Aggregate kind = Aggregate::Sum;
    int flags = 0;
    Expression arg;
    QString bandName;
    CBand *placedIn = nullptr;
    CPage *page = nullptr;
    CBand *master = nullptr;
    double sum = 0;
    qlonglong count = 0;
    QVariant min, max;
    bool integral = true;
};

class Preparer : public expr::Resolver, public expr::Scope {
public:
    Preparer(const Template &t, const PrepareInput &in);

    PreparedPtr run();

    // Resolver
    bool resolveField(const QString &dataSet, const QString &field, int *slot, int *column,
                      QString *error) override;
    bool resolveVariable(const QString &name, int *slot) override;
    bool resolveAggregate(Aggregate kind, Expression argument, const QString &band, int flags,
                          int *slot, QString *error) override;

    // Scope
    QVariant field(int slot, int column) const override;
    QVariant variable(int slot) const override;
    QVariant system(System s) const override;
    QVariant aggregate(int slot) const override;

private:
    // Variables, data sets and queries (engine.cpp).
    int findVariable(const QString &name) const;
    QVariant eval(int index) const { return expr::evaluate(m_exprs[size_t(index)], *this); }
    QVariant evalIn(const QString &where, int index) const;
    // Data sets by name: those the program gave, then the template's queries (run now).
    int dataSetSlot(const QString &name, QString *error);
    bool queryIsDependent(const Node &q);
    DataSetPtr runQuery(const Node &q);

    // Compiling (prepare_compile.cpp).
    Expression compileOrFail(const QString &text, const QString &where);
    int addExpression(const QString &text, const QString &where);
    std::vector<Part> compileParts(const QString &text, const QString &open, const QString &close,
                                   bool expressions, const QString &where);
    void notice(const QString &text);
    void compileObject(const Node &n, CBand &band, const Node &bandNode);
    void compilePage(const Node &pageNode);
    static const Block *blockOf(const std::vector<std::unique_ptr<Block>> &blocks, const CBand *b);
    void resolveAggregates();
    // Pages shown by subreport objects are laid out inside their band, not on their own.
    void resolveSubreports();

    // Layout (prepare_layout.cpp).
    struct Cursor {
        PreparedPage *page = nullptr;
        double y = 0;
        double bodyTop = 0;
        double columnTop = 0;
        int column = 0;
        double x = 0;             // offset of a subreport inside its band
    };
    std::shared_ptr<PreparedReport> layout();
    static void resetAggregate(AggSlot &a);
    void resetAggregatesOf(const CBand *b);
    // With `hiddenOnly`, the rows of a band that is not shown: only aggregates with flag 1
    // count them.
    void accumulate(const CBand *master, bool hiddenOnly = false);
    // Height of a band with its chain of child bands, as designed.
    static double chainHeight(const CBand *b);
    double bodyBottom(const CPage &pg) const;
    void startPage(CPage &pg, bool first);
    // Headers of the blocks being printed that repeat on a new page or column.
    void reprintHeaders(CPage &pg);
    void endPage(CPage &pg, bool last);
    void newPage(CPage &pg);
    // The rows a data band shows now: those of its data set (run again when its query reads
    // the current row of another band) or its RowCount, kept by its filter.
    std::vector<int> rowsOf(CBand &band);
    static QString keyOf(const QVariant &v);
    void layoutPage(CPage &pg);
    void printBlock(CPage &pg, Block &blk, const std::vector<int> &rows);
    void printGroupFooter(CPage &pg, Group &g);
    static bool sameValue(const QVariant &a, const QVariant &b);
    void newPageIfUsed(CPage &pg);
    void printBand(CPage &pg, CBand &b) { printChain(pg, b, true); }
    // A band and its chain of child bands (bounded, so that a loop of children ends).
    void printChain(CPage &pg, CBand &b, bool allowBreak);
    // Lays one band out at the cursor; with allowBreak a band that does not fit starts a new
    // page (unless the page body is still empty).
    void emitBand(CPage &pg, CBand &b, bool allowBreak);

    // Rendering (prepare_render.cpp).
    QString partsText(const std::vector<Part> &parts, const CObject &o, bool *mark, QVariant *single);
    double renderBand(CBand &b, std::vector<Item> &items, std::vector<int> &marked);
    void renderObject(CBand &b, const CObject &o, std::vector<Item> &items, std::vector<int> &marked,
                      double *height, std::vector<std::pair<size_t, const CObject *>> &maxStretch);
    // The bands of the subreport's page, laid out from the object's place in the band without
    // page breaks; the band grows to hold them.
    void renderSubreport(CBand &band, const CObject &o, std::vector<Item> &items, double *height);
    static bool checkValue(const QVariant &v);

    const Template &m_t;
    const PrepareInput &m_in;
    QDateTime m_now;
    std::vector<std::unique_ptr<CPage>> m_pages;
    std::deque<Expression> m_exprs;
    std::deque<DsSlot> m_ds;
    std::vector<VarSlot> m_vars;
    std::vector<AggSlot> m_aggs;
    CPage *m_compilingPage = nullptr;
    CBand *m_compilingBand = nullptr;
    bool m_twoPass = false;
    int m_totalPages = 0;
    // Layout state.
    std::shared_ptr<PreparedReport> m_out;
    CPage *m_page = nullptr;
    Cursor m_cur;
    int m_pageNumber = 0;
    int m_line = 0;
    std::vector<Block *> m_active;   // blocks being printed, outermost first
    CPage *m_lastPage = nullptr;
    bool m_noBreak = false;          // laying out a subreport: no page breaks
    int m_maxPages = kDefaultMaxPages;
    std::vector<std::pair<int, int>> m_marks;
    QStringList m_notices;
    int m_subreportDepth = 0;
    QList<const Node *> m_opening;   // queries being opened, innermost last
};

} // namespace reports::preparing
