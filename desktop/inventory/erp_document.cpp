/*
 * Builds the document panel's data, looks up an article's first key and tracking, and generates
 * the ERP inventory document from the scope's count rows. GenerateErpDocument asks for
 * confirmation and checks the folio in a short transaction. In an open-door inventory it then
 * recalculates the result. In one snapshot transaction it runs the checks again, writes the
 * header, a line per counted article (with lots or serials when discretos is on) and, optionally,
 * zero lines for uncounted storable articles, clears the line selection and commits.
 * CreateErpDocument chains the check, its callback, the generation and the event record.
 */
#include "desktop/inventory/erp_document_parts.h"

#include "db/error.h"
#include "db/statement.h"
#include "messages/progress.h"
#include "text/dates.h"
#include "text/flags.h"

namespace inventory {

using namespace document_parts;
using text::Decimal;

// ------------------------------------------------------------------ the panel

std::vector<db::Row> documentLines(const db::Transaction &tr, const Scope &scope)
{
    // The LEFT JOIN keeps a scope line whose LINEAS_ARTICULOS row is gone, with a null name; rows
    // are ordered by name, then by line id.
    return tr.query(QStringLiteral(
        "SELECT L.QDARVELO_LINEA_ID, L.LINEA_ID, LA.NOMBRE, L.SELECCIONADO FROM QDARVELO_LINEAS L "
        "LEFT JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = L.LINEA_ID "
        "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID ORDER BY LA.NOMBRE, L.LINEA_ID"),
        scopeParams(scope));
}

DocumentPanelData PrepareDocumentPanel(const db::Transaction &tr, const Scope &scope, bool usesBranches)
{
    DocumentPanelData panel;
    panel.automaticFolio = automaticFolioMode(tr, scope.branchId);
    std::vector<db::Row> warehouses;
    // Without branches every warehouse is offered; with branches only the warehouses listed in
    // that branch's ALMACENES catalogue are offered.
    if (!usesBranches) {
        warehouses = tr.query(QStringLiteral("SELECT ALMACEN_ID, NOMBRE FROM ALMACENES ORDER BY NOMBRE"));
    } else {
        int branch = scope.branchId;
        // Branch 0 stands for the head office: the lowest SUCURSAL_ID marked ES_MATRIZ is used, or
        // 0 again when there is none.
        if (branch == 0) {
            const db::Row head = tr.queryOne(QStringLiteral(
                "SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES WHERE ES_MATRIZ ORDER BY SUCURSAL_ID"));
            branch = head.isValid() ? head[0].toInt() : 0;
        }
        warehouses = tr.query(QStringLiteral(
            "SELECT A.ALMACEN_ID, A.NOMBRE FROM ALMACENES A WHERE A.ALMACEN_ID IN ("
            "SELECT D.ELEMENTO_ID FROM SUCURSALES_CATALOGOS C "
            "JOIN SUCURSALES_CATALOGOS_DET D ON D.SUCURSAL_CATALOGO_ID = C.SUCURSAL_CATALOGO_ID "
            "WHERE C.SUCURSAL_ID = :SUCURSAL_ID AND C.NOM_TABLA = 'ALMACENES') ORDER BY A.NOMBRE"),
            {{QStringLiteral("SUCURSAL_ID"), branch}});
    }
    for (const db::Row &w : warehouses) {
        panel.warehouses.emplace_back(w[0].toInt(), w[1].toString());
        if (w[0].toInt() == scope.warehouseId)
            panel.warehouseName = w[1].toString();
    }
    // The scope's warehouse may not be among those offered, for example when it is outside the
    // branch catalogue, so its name is read directly; it stays empty when the warehouse row is
    // missing.
    if (panel.warehouseName.isEmpty()) {
        const db::Row w = tr.queryOne(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE ALMACEN_ID = :ALMACEN_ID"),
                                      {{QStringLiteral("ALMACEN_ID"), scope.warehouseId}});
        panel.warehouseName = w.isValid() ? w[0].toString() : QString();
    }
    const ScopeParameters params = readScopeParameters(tr, scope);
    panel.sendToZero = text::isYes(params.sendToZero);
    panel.byLine = text::isYes(params.byLine);
    panel.lines = documentLines(tr, scope);
    return panel;
}

// ------------------------------------------------------------------ look-ups

QString FirstArticleKey(const db::Transaction &tr, int articleId)
{
    // The key with the lowest CLAVE_ARTICULO_ID, or an empty string when the article has no key.
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "
        "ORDER BY ARTICULO_ID, CLAVE_ARTICULO_ID"), {{QStringLiteral("ARTICULO_ID"), articleId}});
    return r.isValid() ? r[0].toString() : QString();
}

QString ArticleTracking(const db::Transaction &tr, int articleId)
{
    const db::Row r = tr.queryOne(QStringLiteral("SELECT SEGUIMIENTO FROM ARTICULOS WHERE ARTICULO_ID = :ID"),
                                  {{QStringLiteral("ID"), articleId}});
    // Trimmed of surrounding spaces; empty when the article does not exist.
    return r.isValid() ? r[0].toString().trimmed() : QString();
}

// ------------------------------------------------------------------ the document

DocumentResult GenerateErpDocument(const ResultContext &context, const DocumentRequest &request)
{
    namespace t = document_texts;
    DocumentResult result;
    ui::Messages &messages = context.show();
    const Scope &scope = context.scope;
    // Cancel or any answer other than Ok returns the default result before anything is read or
    // written.
    if (messages.show({ui::MessageKind::Information, ui::MessageButtons::OkCancel, t::beforeDocument, {}})
        != ui::MessageAnswer::Ok)
        return result;

    // The last article handled; the error message appends it after " ARTID " so a failure can be
    // traced to an article.
    int lastArticle = 0;
    db::Transaction tr;
    // The wait cursor for the whole document; its lines show how far it is.
    ui::ProgressWork work(ui::progress_texts::document);
    try {
        // A folio that cannot be used stops the document before the open-door recalculation.
        tr = context.company.startTransaction();
        // The planned folio and the inventory mode are read here, and this transaction is
        // committed before CalculateResult, which does its work on its own.
        const QString planned = requestFolio(tr, scope, request, false);
        const bool usable = !planned.isEmpty() && !folioExists(tr, planned);
        const bool openDoor = text::isYes(ReadInventoryMode(tr, scope));
        tr.commit();
        if (!usable) {
            messages.info(t::invalidFolio);
            return result;
        }
        // Open door: the movements up to this moment, committed on their own.
        if (openDoor && !CalculateResult(context))
            return result;

        // The document reads one snapshot from its checks to its commit: a capture, an edit
        // or a deletion that a phone or another workstation commits meanwhile is either in
        // what the checks saw or not in the document at all. The checks run again on it.
        db::TransactionOptions snapshot;
        snapshot.isolation = db::Isolation::Snapshot;
        tr = context.company.startTransaction(snapshot);
        // The refusal of this second check is shown, and the snapshot is rolled back.
        const DocumentCheck again = checkDocument(tr, scope, request, context.numbers.decimal);
        if (!again.passed) {
            tr.rollback();
            messages.info(again.refusal);
            return result;
        }
        const ScopeParameters params = readScopeParameters(tr, scope);
        const bool discretos = text::isYes(params.discretos);
        // The folio is requested again and checked again, because another workstation may have
        // taken it since the first check.
        const QString folio = requestFolio(tr, scope, request, true);
        if (folio.isEmpty() || folioExists(tr, folio)) {
            tr.rollback();
            messages.info(t::invalidFolio);
            return result;
        }
        // The result is an SQL fragment, inserted through %2 below, that narrows the articles to
        // the scope's lines when byLine is set.
        const QString lines = lineCondition(tr, scope, text::isYes(params.byLine));
        const std::vector<CountedArticle> articles = countedArticles(tr, scope, lines);
        if (articles.empty()) {
            tr.rollback();
            messages.info(t::nothingToRegister);
            return result;
        }

        DocumentWriter writer(tr, scope);
        // The request's date when it is valid, else today's date.
        const QDate date = request.date.isValid() ? request.date : context.now().date();
        const int documentId = writer.InsertDocumentHeader(folio, date, request.description, context.userName,
                                                           context.now());
        int counted = 0, atZero = 0;
        ui::ProgressWork countedLines(ui::progress_texts::document, int(articles.size()));
        for (const CountedArticle &a : articles) {
            countedLines.step(counted);
            lastArticle = a.articleId;
            // A count row without a key takes the article's first key.
            const QString key = a.key.isEmpty() ? writer.FirstArticleKey(a.articleId) : a.key;
            const int lineId = writer.InsertDocumentLine(documentId, key, a.articleId, a.units, true);
            // With discretos, lot-tracked ("L") lines get their lots and serial-tracked ("S")
            // lines their serials; any other tracking gets only the line.
            if (discretos && a.tracking == u"L")
                writer.writeLots(lineId, a.articleId);
            else if (discretos && a.tracking == u"S")
                writer.writeSerials(lineId, a.articleId);
            ++counted;
        }

        // Send to zero: every storable article with no count row in the scope gets a line of 0
        // units, passed with false instead of true. Without discretos, tracked articles
        // (SEGUIMIENTO other than 'N') are left out.
        if (text::isYes(params.sendToZero)) {
            const std::vector<db::Row> zero = tr.query(QStringLiteral(
                "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ES_ALMACENABLE = 'S'%1%2 "
                "AND NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID "
                "AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID) ORDER BY A.ARTICULO_ID")
                .arg(discretos ? QString() : QStringLiteral(" AND A.SEGUIMIENTO = 'N'"), lines),
                scopeParams(scope));
            ui::ProgressWork zeroLines(ui::progress_texts::document, int(zero.size()));
            for (const db::Row &z : zero) {
                zeroLines.step(atZero);
                lastArticle = z[0].toInt();
                writer.InsertDocumentLine(documentId, writer.FirstArticleKey(lastArticle), lastArticle,
                                          Decimal(0, 2), false);
                ++atZero;
            }
        }

        // The selection is cleared in the same transaction, so it is kept only if the document
        // commits.
        ClearLineSelection(tr, scope);
        tr.commit();
        result = {true, folio, documentId, counted, atZero};
    } catch (const std::exception &e) {
        // A rollback that throws is swallowed, so the message reports the original error.
        try {
            tr.rollbackIfActive();
        } catch (const std::exception &) {
        }
        // A database error shows its own text; any other exception shows what(), decoded as local
        // 8-bit text.
        const auto *dbError = dynamic_cast<const db::Error *>(&e);
        messages.show({ui::MessageKind::Error, ui::MessageButtons::Ok,
                       t::failed + (dbError ? dbError->text() : QString::fromLocal8Bit(e.what())) +
                           QStringLiteral(" ARTID ") + QString::number(lastArticle),
                       {}});
        // After a failure the default result is returned, with created false.
        return {};
    }
    // Counted lines, zero lines and their sum.
    messages.info(t::created.arg(result.withStock).arg(result.atZero).arg(result.withStock + result.atZero));
    return result;
}

bool CreateErpDocument(const ResultContext &context, const DocumentRequest &request,
                       const std::function<void(const DocumentCheck &)> &checked, DocumentResult *result)
{
    // The callback gets the check whether or not it passed, so the window can show the refusal.
    const DocumentCheck check = CheckErpDocument(context, request);
    if (checked)
        checked(check);
    if (!check.passed)
        return false;
    const DocumentResult made = GenerateErpDocument(context, request);
    if (result)
        *result = made;
    if (!made.created)
        return false;
    // The event is recorded only for a document that was created.
    recordInventoryEvent(context, document_texts::genDoctoEvent, document_texts::genDoctoDescription);
    return true;
}

} // namespace inventory
