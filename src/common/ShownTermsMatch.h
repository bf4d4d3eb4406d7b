#pragma once
// A search of the product lists over the texts they show: whether a row of the list
// recordset holds the search terms (case-sensitive, hidden columns count).

#include "common/SearchTerms.h"
#include "core/FieldSearch.h"

#include <vector>

class CShownTermsMatch {
public:
    explicit CShownTermsMatch(const SearchTerms& terms) : m_f(terms.f), m_g(terms.g), m_op(terms.op) {}
    // Row at of rs holds the terms in one of the fields (indexes as GetValueAt counts):
    // f alone, f AND g, or f OR g.
    bool Holds(const CRecordset& rs, int at, const std::vector<int>& fields) const
    {
        auto in = [&](const CShownTextTerm& term) {
            for (int i : fields)
                if (term.In(rs, at, i))
                    return true;
            return false;
        };
        switch (m_op) {
        case SearchTerms::And:
            return in(m_f) && in(m_g);
        case SearchTerms::Or:
            return in(m_f) || in(m_g);
        default:
            return in(m_f);
        }
    }

private:
    CShownTextTerm m_f, m_g;
    SearchTerms::Op m_op;
};
