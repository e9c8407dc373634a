#include "script/host/vyxLua4Translator.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

enum class ETokenKind { Name, Keyword, Number, String, Punct };

struct SToken {
    ETokenKind kind;
    size_t pos;
    size_t len;
    std::string_view text;
    size_t End() const { return pos + len; }
};

// Replaces source[pos, pos + len) with text (len 0: an insertion).
struct SEdit {
    size_t pos;
    size_t len;
    std::string text;
};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

bool IsKeyword(std::string_view word) {
    static constexpr std::array<std::string_view, 22> kKeywords = {
        "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
        "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
    return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

// At an opening long bracket ("[[", "[==["): its level + 1; otherwise 0.
size_t LongBracketOpen(std::string_view s, size_t i) {
    if (i >= s.size() || s[i] != '[') return 0;
    size_t j = i + 1;
    while (j < s.size() && s[j] == '=') ++j;
    if (j < s.size() && s[j] == '[') return j - i;  // '=' count + 1
    return 0;
}

class CLexer {
public:
    // nest: "[[" and "]]" nest inside long strings, as in 4.0.
    CLexer(std::string_view source, bool nest) : m_s(source), m_nest(nest) {}

    // A long string was given a higher level because it nests.
    bool Releveled() const { return m_releveled; }

    // Tokens of the source; comments and blanks are skipped. Unclosed long comments become line
    // comments (4.0 knew only line comments), which needs an edit of the text.
    std::vector<SToken> Run(std::vector<SEdit>& edits) {
        std::vector<SToken> tokens;
        size_t i = 0;
        const size_t n = m_s.size();
        while (i < n) {
            const char c = m_s[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++i;
            } else if (c == '-' && i + 1 < n && m_s[i + 1] == '-') {
                i = SkipComment(i, edits);
            } else if (const size_t level = LongBracketOpen(m_s, i)) {
                size_t end = (level == 1 && m_nest) ? NestedLongString(i, edits)
                                                    : LongBracketClose(i + level + 1, level);
                if (end == std::string_view::npos) end = n;
                tokens.push_back(Make(ETokenKind::String, i, end));
                i = end;
            } else if (c == '"' || c == '\'') {
                size_t j = i + 1;
                while (j < n && m_s[j] != c && m_s[j] != '\n') j += (m_s[j] == '\\') ? 2 : 1;
                j = std::min(n, j < n && m_s[j] == c ? j + 1 : j);
                tokens.push_back(Make(ETokenKind::String, i, j));
                i = j;
            } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(m_s[i + 1]))) {
                size_t j = i;
                while (j < n && (IsNameChar(m_s[j]) || m_s[j] == '.' ||
                                 ((m_s[j] == '+' || m_s[j] == '-') && (m_s[j - 1] | 0x20) == 'e')))
                    ++j;
                tokens.push_back(Make(ETokenKind::Number, i, j));
                i = j;
            } else if (IsNameStart(c)) {
                size_t j = i;
                while (j < n && IsNameChar(m_s[j])) ++j;
                const bool keyword = IsKeyword(m_s.substr(i, j - i));
                tokens.push_back(Make(keyword ? ETokenKind::Keyword : ETokenKind::Name, i, j));
                i = j;
            } else {
                const size_t len = PunctLength(i);
                tokens.push_back(Make(ETokenKind::Punct, i, i + len));
                i += len;
            }
        }
        return tokens;
    }

private:
    SToken Make(ETokenKind kind, size_t from, size_t to) const {
        return SToken{kind, from, to - from, m_s.substr(from, to - from)};
    }

    size_t SkipComment(size_t i, std::vector<SEdit>& edits) {
        const size_t open = i + 2;
        if (const size_t level = LongBracketOpen(m_s, open)) {
            const size_t end = LongBracketClose(open + level + 1, level);
            if (end != std::string_view::npos) return end;
            edits.push_back(SEdit{open, 0, " "});  // "-- [[" is a line comment in 5.1 too
        }
        const size_t eol = m_s.find('\n', open);
        return eol == std::string_view::npos ? m_s.size() : eol;
    }

    // The position after the closing bracket of the given level found from `from` on, or npos. The
    // lexer only moves forward, so a search that failed fails for every later start too: a text of
    // many unclosed openers is searched once per level, not once per opener.
    size_t LongBracketClose(size_t from, size_t level) {
        const auto failed = m_noCloseFrom.find(level);
        if (failed != m_noCloseFrom.end() && from >= failed->second) return std::string_view::npos;
        const std::string close = "]" + std::string(level - 1, '=') + "]";
        const size_t at = m_s.find(close, from);
        if (at == std::string_view::npos) {
            m_noCloseFrom[level] = from;
            return at;
        }
        return at + close.size();
    }

    // A 4.0 long string from the "[[" at i: the position after its closing "]]", or npos. One that
    // nests is rewritten to a bracket level its text does not hold, so that 5.1 reads it whole. One
    // that never balances ends at the first "]]", as in 5.1, and nesting stops for the rest of the
    // text (4.0 refused such a text): each later string is then scanned only up to its own end.
    size_t NestedLongString(size_t i, std::vector<SEdit>& edits) {
        const size_t first = LongBracketClose(i + 2, 1);
        const size_t firstClose = first == std::string_view::npos ? m_s.size() : first - 2;
        if (m_s.substr(i + 2, firstClose - (i + 2)).find("[[") == std::string_view::npos) return first;
        size_t depth = 1;
        size_t j = i + 2;
        while (j + 1 < m_s.size()) {
            if (m_s[j] == '[' && m_s[j + 1] == '[') {
                ++depth;
                j += 2;
            } else if (m_s[j] == ']' && m_s[j + 1] == ']') {
                if (--depth == 0) break;
                j += 2;
            } else {
                ++j;
            }
        }
        if (depth != 0) {
            m_nest = false;
            return first;
        }
        const std::string equals(FreeLevel(m_s.substr(i + 2, j - (i + 2))), '=');
        edits.push_back(SEdit{i, 2, "[" + equals + "["});
        edits.push_back(SEdit{j, 2, "]" + equals + "]"});
        m_releveled = true;
        return j + 2;
    }

    // The smallest level >= 1 whose closing bracket appears nowhere in the text, nor where the
    // text's own trailing "]=..." would run into the closing bracket.
    static size_t FreeLevel(std::string_view text) {
        std::vector<bool> used;
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] != ']') continue;
            size_t e = k + 1;
            while (e < text.size() && text[e] == '=') ++e;
            // a "]==" at the very end would be closed by the closer's first ']'
            if (e < text.size() && text[e] != ']') continue;
            const size_t level = e - k - 1;
            if (used.size() <= level) used.resize(level + 1, false);
            used[level] = true;
        }
        size_t level = 1;
        while (level < used.size() && used[level]) ++level;
        return level;
    }

    size_t PunctLength(size_t i) const {
        const std::string_view rest = m_s.substr(i, 3);
        if (rest == "...") return 3;
        static constexpr std::array<std::string_view, 6> kPairs = {"..", "==", "~=", "<=", ">=", "::"};
        for (std::string_view pair : kPairs)
            if (rest.substr(0, 2) == pair) return 2;
        return 1;
    }

    std::string_view m_s;
    bool m_nest;
    bool m_releveled = false;
    std::unordered_map<size_t, size_t> m_noCloseFrom;  // bracket level -> a start with no close after it
};

enum class EFunctionForm { Expression, Statement, Local };

struct SFunction {
    EFunctionForm form = EFunctionForm::Expression;
    size_t headStart = 0;  // text replaced by the wrapper opener: "function" or "function a.b:c"
    size_t headEnd = 0;
    std::string target;    // the assigned name of the statement forms ("a.b.c")
    bool method = false;
    bool wellFormed = false;
    size_t paramsOpenEnd = 0;   // just after '('
    size_t paramsCloseEnd = 0;  // just after ')'
    bool emptyParams = false;
    bool vararg = false;
    bool argParameter = false;
    bool usesArg = false;
    std::vector<std::string> upvalues;          // in order of first use
    std::unordered_set<std::string> upvalueNames;
    int parent = -1;
};

struct SBlock {
    int function;   // index into the function list, -1 for do/if blocks
    int innermost;  // the function this block lies in (itself for a function), -1 at the top level
};

struct SPendingFor {
    int bracketDepth;
    size_t blockDepth;
};

std::string Join(const std::vector<std::string>& names, const std::string& prefix) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += prefix + names[i];
    }
    return out;
}

class CRewriter {
public:
    CRewriter(std::string_view source, std::vector<SToken> tokens, std::vector<SEdit> edits, bool lua40)
        : m_s(source), m_t(std::move(tokens)), m_edits(std::move(edits)), m_lua40(lua40) {}

    std::string Run() {
        for (size_t i = 0; i < m_t.size(); ++i) i = Step(i);
        return Apply();
    }

private:
    bool Is(size_t i, ETokenKind kind, std::string_view text = {}) const {
        return i < m_t.size() && m_t[i].kind == kind && (text.empty() || m_t[i].text == text);
    }
    bool IsPunct(size_t i, std::string_view text) const { return Is(i, ETokenKind::Punct, text); }
    bool IsKw(size_t i, std::string_view text) const { return Is(i, ETokenKind::Keyword, text); }

    int InnermostFunction() const { return m_blocks.empty() ? -1 : m_blocks.back().innermost; }
    void OpenBlock(int function) { m_blocks.push_back(SBlock{function, function >= 0 ? function : InnermostFunction()}); }

    // Handles token i; returns the index of the last token it consumed.
    size_t Step(size_t i) {
        const SToken& tok = m_t[i];
        switch (tok.kind) {
            case ETokenKind::Name:
                if (tok.text == "arg" && !(i > 0 && (IsPunct(i - 1, ".") || IsPunct(i - 1, ":"))))
                    MarkArgUse(InnermostFunction());
                m_afterOperand = true;
                return i;
            case ETokenKind::Number:
            case ETokenKind::String:
                m_afterOperand = true;
                return i;
            case ETokenKind::Punct:
                return StepPunct(i);
            case ETokenKind::Keyword:
                return StepKeyword(i);
        }
        return i;
    }

    size_t StepPunct(size_t i) {
        const std::string_view p = m_t[i].text;
        // 4.0 has no modulo operator: there "%name" is an upvalue even where an operand ends, as
        // at the start of a statement that follows an expression statement
        if (p == "%" && (m_lua40 || !m_afterOperand) && Is(i + 1, ETokenKind::Name)) {
            Upvalue(i);
            m_afterOperand = true;
            return i + 1;
        }
        if (p == "(" || p == "[" || p == "{") ++m_depth;
        if (p == ")" || p == "]" || p == "}") --m_depth;
        m_afterOperand = (p == ")" || p == "]" || p == "}" || p == "...");
        return i;
    }

    size_t StepKeyword(size_t i) {
        const std::string_view k = m_t[i].text;
        m_afterOperand = (k == "nil" || k == "true" || k == "false");
        if (k == "function") return Function(i);
        if (k == "for") return For(i);
        if (k == "if") {
            OpenBlock(-1);
        } else if (k == "do") {
            if (!m_fors.empty() && m_fors.back().bracketDepth == m_depth &&
                m_fors.back().blockDepth == m_blocks.size()) {
                m_fors.pop_back();
                m_edits.push_back(SEdit{m_t[i].pos, 0, ") "});
            }
            OpenBlock(-1);
        } else if (k == "end" && !m_blocks.empty()) {
            const int f = m_blocks.back().function;
            m_blocks.pop_back();
            if (f >= 0) {
                FinishFunction(m_funcs[f], m_t[i].End());
                m_afterOperand = m_funcs[f].form == EFunctionForm::Expression;
            }
        }
        return i;
    }

    void MarkArgUse(int f) {
        if (f >= 0) m_funcs[f].usesArg = true;
    }

    // "%name": the captured copy, a parameter of the function's wrapper. At the top level there
    // is nothing to capture from, so it reads the global.
    void Upvalue(size_t i) {
        const std::string name(m_t[i + 1].text);
        const int f = InnermostFunction();
        std::string replacement = name;
        if (f >= 0) {
            if (m_funcs[f].upvalueNames.insert(name).second) m_funcs[f].upvalues.push_back(name);
            // the wrapper's argument reads `name` in the enclosing function
            if (name == "arg") MarkArgUse(m_funcs[f].parent);
            replacement = CLua4Translator::kUpvaluePrefix + name;
        }
        const size_t pos = m_t[i].pos;
        m_edits.push_back(SEdit{pos, m_t[i + 1].End() - pos, replacement});
    }

    size_t Function(size_t i) {
        SFunction f;
        f.parent = InnermostFunction();
        f.headStart = m_t[i].pos;
        f.headEnd = m_t[i].End();
        size_t k = i + 1;
        if (Is(k, ETokenKind::Name)) {
            f.form = (i > 0 && IsKw(i - 1, "local")) ? EFunctionForm::Local : EFunctionForm::Statement;
            if (f.form == EFunctionForm::Local) f.headStart = m_t[i - 1].pos;
            f.target = std::string(m_t[k].text);
            ++k;
            while ((IsPunct(k, ".") || IsPunct(k, ":")) && Is(k + 1, ETokenKind::Name) && !f.method) {
                f.method = IsPunct(k, ":");
                f.target += "." + std::string(m_t[k + 1].text);
                k += 2;
            }
            f.headEnd = m_t[k - 1].End();
        }
        size_t last = i;
        if (IsPunct(k, "(")) {
            f.paramsOpenEnd = m_t[k].End();
            f.emptyParams = IsPunct(k + 1, ")");
            size_t j = k + 1;
            while (j < m_t.size() && !IsPunct(j, ")")) {
                if (IsPunct(j, "...")) f.vararg = true;
                if (Is(j, ETokenKind::Name, "arg")) f.argParameter = true;
                if (!Is(j, ETokenKind::Name) && !IsPunct(j, ",") && !IsPunct(j, "...")) break;
                ++j;
            }
            if (IsPunct(j, ")")) {
                f.paramsCloseEnd = m_t[j].End();
                f.wellFormed = true;
                last = j;  // a statement begins after the parameter list
            }
        }
        m_funcs.push_back(std::move(f));
        OpenBlock(static_cast<int>(m_funcs.size() - 1));
        m_afterOperand = false;
        return last;
    }

    void FinishFunction(const SFunction& f, size_t endPos) {
        if (!f.wellFormed) return;
        if (f.vararg && f.usesArg && !f.argParameter)
            m_edits.push_back(SEdit{f.paramsCloseEnd, 0, " local arg = {n = select('#', ...), ...};"});
        if (f.upvalues.empty()) return;
        // the outer parentheses keep a "return function ... end" from becoming a tail call of
        // the capture, which would take the returning function's frame away from hooks
        const std::string opener =
            "((function(" + Join(f.upvalues, CLua4Translator::kUpvaluePrefix) + ") return function";
        std::string head;
        switch (f.form) {
            case EFunctionForm::Expression: head = opener; break;
            case EFunctionForm::Statement: head = f.target + " = " + opener; break;
            case EFunctionForm::Local: head = "local " + f.target + "; " + f.target + " = " + opener; break;
        }
        m_edits.push_back(SEdit{f.headStart, f.headEnd - f.headStart, head});
        if (f.method) m_edits.push_back(SEdit{f.paramsOpenEnd, 0, f.emptyParams ? "self" : "self, "});
        m_edits.push_back(SEdit{endPos, 0, " end)(" + Join(f.upvalues, "") + "))"});
    }

    // "for names in explist do": the explist goes through the runtime helper. Numeric loops stay.
    size_t For(size_t i) {
        size_t k = i + 1;
        while (Is(k, ETokenKind::Name) && (IsPunct(k + 1, ",") || IsKw(k + 1, "in")))
            k += IsKw(k + 1, "in") ? 1 : 2;
        if (!IsKw(k, "in") || k == i + 1) return i;
        if (m_lua40 && IsVariableBeforeDo(k + 1)) {
            // a 4.0 loop walks a table: "next, t" lets LuaJIT compile the loop as its own pairs loop
            m_edits.push_back(SEdit{m_t[k].End(), 0, " next,"});
            m_afterOperand = false;
            return k;
        }
        m_edits.push_back(SEdit{m_t[k].End(), 0, std::string(" ") + CLua4Translator::kForInHelper + "("});
        m_fors.push_back(SPendingFor{m_depth, m_blocks.size()});
        m_afterOperand = false;
        return k;
    }

    // Tokens from k on are a variable ("%t", "a.b[1]") followed by "do": in 4.0 source a table,
    // where a call might give an iterator. Stops at the first token off that shape.
    bool IsVariableBeforeDo(size_t k) const {
        if (IsPunct(k, "%")) ++k;
        if (!Is(k, ETokenKind::Name)) return false;
        ++k;
        while (true) {
            if (IsPunct(k, ".") && Is(k + 1, ETokenKind::Name)) {
                k += 2;
            } else if (IsPunct(k, "[") && k + 2 < m_t.size() && m_t[k + 1].kind != ETokenKind::Punct &&
                       m_t[k + 1].kind != ETokenKind::Keyword && IsPunct(k + 2, "]")) {
                k += 3;
            } else {
                return IsKw(k, "do");
            }
        }
    }

    std::string Apply() {
        std::stable_sort(m_edits.begin(), m_edits.end(),
                         [](const SEdit& a, const SEdit& b) { return a.pos < b.pos; });
        std::string out;
        out.reserve(m_s.size() + m_edits.size() * 16);
        size_t cursor = 0;
        for (const SEdit& e : m_edits) {
            if (e.pos < cursor) continue;  // overlapping edits cannot arise from valid code
            out.append(m_s.substr(cursor, e.pos - cursor));
            out += e.text;
            // keep the line breaks of replaced text so that lines stay where they were
            for (char c : m_s.substr(e.pos, e.len))
                if (c == '\n' || c == '\r') out += c;
            cursor = e.pos + e.len;
        }
        out.append(m_s.substr(cursor));
        return out;
    }

    std::string_view m_s;
    std::vector<SToken> m_t;
    std::vector<SEdit> m_edits;
    std::vector<SFunction> m_funcs;
    std::vector<SBlock> m_blocks;
    std::vector<SPendingFor> m_fors;
    int m_depth = 0;
    bool m_afterOperand = false;
    bool m_lua40;
};

bool MarkedAs51(std::string_view source) {
    if (source.substr(0, 2) != "--") return false;
    size_t i = 2;
    while (i < source.size() && (source[i] == ' ' || source[i] == '\t')) ++i;
    const std::string_view mark = "lua 5.1";
    if (source.size() - i < mark.size()) return false;
    for (size_t k = 0; k < mark.size(); ++k)
        if ((source[i + k] | 0x20) != mark[k]) return false;
    return true;
}

bool Uses51Forms(const std::vector<SToken>& t) {
    const auto isPunct = [&](size_t i, std::string_view p) {
        return i < t.size() && t[i].kind == ETokenKind::Punct && t[i].text == p;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const SToken& tok = t[i];
        if (tok.kind == ETokenKind::Keyword) {
            if (tok.text == "true" || tok.text == "false") return true;
            if (tok.text == "local" && i + 1 < t.size() && t[i + 1].text == "function") return true;
            if (tok.text == "function") {  // a parameter list may hold "..."
                size_t k = i + 1;
                while (k < t.size() && (t[k].kind == ETokenKind::Name || isPunct(k, ".") || isPunct(k, ":"))) ++k;
                if (isPunct(k, "(")) {
                    ++k;
                    while (k < t.size() && (t[k].kind == ETokenKind::Name || isPunct(k, ",") || isPunct(k, "..."))) ++k;
                }
                i = k - 1;
            }
        } else if (tok.kind == ETokenKind::Punct) {
            if (tok.text == "#" || tok.text == "...") return true;
            if (tok.text == "%" && !(i + 1 < t.size() && t[i + 1].kind == ETokenKind::Name)) return true;
        } else if (tok.kind == ETokenKind::String && tok.text.substr(0, 2) == "[=") {
            return true;
        }
    }
    return false;
}

}  // namespace

CLua4Translator::EDialect CLua4Translator::Dialect(std::string_view source) {
    std::vector<SEdit> edits;
    return MarkedAs51(source) || Uses51Forms(CLexer(source, true).Run(edits)) ? EDialect::Lua51 : EDialect::Lua40;
}

std::string CLua4Translator::Translate(std::string_view source) {
    std::vector<SEdit> edits;
    CLexer lexer(source, true);
    std::vector<SToken> tokens = lexer.Run(edits);
    const bool lua40 = !MarkedAs51(source) && !Uses51Forms(tokens);
    if (!lua40 && lexer.Releveled()) {  // 5.1 long strings do not nest
        edits.clear();
        tokens = CLexer(source, false).Run(edits);
    }
    return CRewriter(source, std::move(tokens), std::move(edits), lua40).Run();
}
