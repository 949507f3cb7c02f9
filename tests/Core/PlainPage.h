#pragma once

#include "Core/Channel.h"
#include "Core/LibrarySearchKey.h"
#include "Core/MediaKind.h"
#include "Core/SQLiteStatement.h"
#include "Platform/Web/WebURL.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The page query in its plain form, run by a client of its own: conditions on the joined tables,
// name order, limit and offset, and the rows read as channels are read (a row whose kind or
// address does not read is skipped). What every page of the store must equal.
class PlainPage
{
public:
    PlainPage(std::optional<MediaKind> kind, const std::optional<QString> &category, const QString &query,
              bool favoritesOnly)
    {
        if (kind) {
            m_conditions << QStringLiteral("c.kind = ?");
            m_values << MediaKinds::rawValue(*kind);
        }
        if (category) {
            m_conditions << QStringLiteral("c.category = ?");
            m_values << *category;
        }
        QString folded = librarySearchKey(query.trimmed());
        if (!folded.isEmpty()) {
            folded.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
                .replace(QStringLiteral("%"), QStringLiteral("\\%"))
                .replace(QStringLiteral("_"), QStringLiteral("\\_"));
            m_conditions << QStringLiteral("c.search_key LIKE ? ESCAPE '\\'");
            m_values << u'%' + folded + u'%';
        }
        if (favoritesOnly)
            m_conditions << QStringLiteral("f.id IS NOT NULL");
    }

    // The rows of one page, each as "id|name|group|kind|url|logo|favourite" (see rowsOf).
    QStringList rows(sqlite3 *db, qint64 limit, qint64 offset) const
    {
        SQLiteStatement statement(db,
                                  QStringLiteral("SELECT c.id, c.name, c.category, c.kind, c.url, c.logo_url, "
                                                 "f.id IS NOT NULL\nFROM channels c LEFT JOIN favorites f ON "
                                                 "f.id = c.id\n") +
                                      filter() +
                                      QStringLiteral(" ORDER BY c.name COLLATE NOCASE, c.id LIMIT ? OFFSET ?"));
        const int next = bindValues(statement);
        statement.bind(next, limit);
        statement.bind(next + 1, offset);
        QList<Channel> channels;
        while (statement.nextRow()) {
            const std::optional<MediaKind> kind = MediaKinds::fromRaw(statement.string(3));
            const std::optional<WebURL> url = WebURL::fromString(statement.string(4));
            if (!kind || !url)
                continue;
            channels.append(Channel{statement.string(0), statement.string(1), statement.string(2), *kind, *url,
                                    statement.isNull(5) ? std::nullopt : WebURL::fromString(statement.string(5)),
                                    statement.integer(6) == 1});
        }
        return rowsOf(channels);
    }

    // How many rows match, skipped ones included: the offsets a page may start from.
    qint64 count(sqlite3 *db) const
    {
        SQLiteStatement statement(db,
                                  QStringLiteral("SELECT count(*) FROM channels c LEFT JOIN favorites f ON "
                                                 "f.id = c.id ") +
                                      filter());
        bindValues(statement);
        statement.requireRow();
        return statement.integer(0);
    }

    static QStringList rowsOf(const QList<Channel> &channels)
    {
        QStringList rows;
        for (const Channel &c : channels) {
            rows << QStringList{c.id,
                                c.name,
                                c.group,
                                MediaKinds::rawValue(c.kind),
                                c.url.absoluteString(),
                                c.logoURL ? c.logoURL->absoluteString() : QStringLiteral("NULL"),
                                c.isFavorite ? QStringLiteral("1") : QStringLiteral("0")}
                        .join(u'|');
        }
        return rows;
    }

private:
    QString filter() const
    {
        return m_conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + m_conditions.join(u" AND ");
    }
    // Binds the condition values from parameter 1; answers the next parameter's index.
    int bindValues(SQLiteStatement &statement) const
    {
        int index = 0;
        for (const QString &value : m_values)
            statement.bind(++index, value);
        return index + 1;
    }

    QStringList m_conditions;
    QStringList m_values;
};
