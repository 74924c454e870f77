# Prints CLASS::MEMBER for each data member of a public class whose type is a raw pointer or
# reference, or holds raw pointers: what check-complete asks ownership.i to account for.
# Usage: awk -f pointer-members.awk HEADER...
function strip(line) {
    sub(/\/\/.*/, "", line)
    gsub(/"([^"\\]|\\.)*"/, "\"\"", line)
    gsub(/'([^'\\]|\\.)*'/, "''", line)
    return line
}
FNR == 1 { depth = 0; top = 0; pending = "" }
{
    line = strip($0)
    if (match(line, /^[ \t]*namespace[ \t]+[A-Za-z_:]+[ \t]*\{/)) {
        name = line; sub(/^[ \t]*namespace[ \t]+/, "", name); sub(/[ \t]*\{.*/, "", name)
        pending = "namespace " name
    } else if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*/) && line !~ /;[ \t]*$/) {
        name = substr(line, RSTART, RLENGTH); sub(/^[ \t]*(class|struct)[ \t]+/, "", name)
        pending = name
    }
    if (top > 0 && depth == scopeDepth[top] && scope[top] !~ /^namespace / &&
        line !~ /[()]/ && !continues && line !~ /^[ \t]*(using|typedef|friend|static|return|template)/ &&
        line ~ /;[ \t]*$/ &&
        (line ~ /[A-Za-z_0-9>][ \t]*[*&][ \t]*(const[ \t]+)?[A-Za-z_][A-Za-z_0-9]*[ \t]*(=[^;]*)?;[ \t]*$/ ||
         line ~ /<[^;]*\*[ \t]*>+[ \t]*[A-Za-z_][A-Za-z_0-9]*[ \t]*;/)) {
        member = line; sub(/[ \t]*(=[^;]*)?;[ \t]*$/, "", member); sub(/.*[^A-Za-z_0-9]/, "", member)
        path = ""
        internal = 0
        for (i = 1; i <= top; ++i) {
            if (scope[i] == "namespace kestrix_internal") internal = 1
            if (scope[i] !~ /^namespace /) path = path scope[i] "::"
            else { ns = scope[i]; sub(/^namespace /, "", ns); path = path ns "::" }
        }
        if (!internal) print path member
    }
    if (line ~ /[^ \t]/) continues = line ~ /[,(=][ \t]*$/
    n = split(line, chars, "")
    for (i = 1; i <= n; ++i) {
        if (chars[i] == "{") {
            ++depth
            if (pending != "") { scope[++top] = pending; scopeDepth[top] = depth; pending = "" }
        } else if (chars[i] == "}") {
            if (top > 0 && depth == scopeDepth[top]) --top
            --depth
        } else if (chars[i] == ";" && pending !~ /^namespace/) {
            pending = ""
        }
    }
}
