/*
 * Cuts a manual's HTML into topics and finds the topics that hold given words. HelpTopics splits
 * at the named anchors and passes each heading and body through PlainText, so searching sees words
 * and no markup. TopicsHolding compares lower-case copies and returns pointers into the caller's
 * vector, which must stay unchanged while they are used.
 */
#include "accessories/HelpSearch.h"

#include <algorithm>
#include <sstream>

namespace corvane {

namespace {

// Changes A-Z and leaves other bytes alone, so UTF-8 sequences stay whole and accented letters
// match in the same case.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The text of an HTML piece: tags dropped (each counts as a blank), the common entities read.
std::string PlainText(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            if (c == '>') inTag = false;
            continue;
        }
        if (c == '<') {
            inTag = true;
            // The blank keeps words of neighbouring elements apart: "<td>a</td><td>b</td>" reads
            // as "a b".
            out += ' ';
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
            bool matched = false;
            for (const auto& [name, text] : entities) {
                const std::string n(name);
                if (html.compare(i, n.size(), n) == 0) {
                    out += text;
                    // Skips the entity in one pass, the loop adding the last step. Its result is
                    // not read again, so "&amp;lt;" becomes the text "&lt;" and not "<".
                    i += n.size() - 1;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    }
    // Runs of blanks as one.
    std::string squeezed;
    for (char c : out) {
        if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
        squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
}

}  // namespace

std::vector<HelpTopic> HelpTopics(const std::string& html) {
    static const std::string kAnchor = "<a name=\"";
    std::vector<HelpTopic> topics;
    std::size_t at = html.find(kAnchor);
    while (at != std::string::npos) {
        const std::size_t nameStart = at + kAnchor.size();
        const std::size_t nameEnd = html.find('"', nameStart);
        // An anchor name without its closing quote ends the scan; the topics found so far are
        // kept.
        if (nameEnd == std::string::npos) break;
        const std::size_t next = html.find(kAnchor, nameEnd);
        const std::string body = html.substr(
            nameEnd + 1, (next == std::string::npos ? html.size() : next) - nameEnd - 1);
        HelpTopic topic;
        topic.anchor = html.substr(nameStart, nameEnd - nameStart);
        const std::size_t h = body.find("<h");
        if (h != std::string::npos) {
            const std::size_t open = body.find('>', h);
            const std::size_t close = body.find("</h", open);
            if (open != std::string::npos && close != std::string::npos) {
                topic.title = PlainText(body.substr(open + 1, close - open - 1));
            }
        }
        // The body begins inside the anchor's own tag, so the text starts after the first ">".
        // Without one, npos + 1 wraps to 0 and the whole body is taken.
        topic.text = PlainText(body.substr(body.find('>') + 1));
        if (topic.title.empty()) topic.title = topic.anchor;
        topics.push_back(std::move(topic));
        at = next;
    }
    return topics;
}

std::vector<const HelpTopic*> TopicsHolding(const std::vector<HelpTopic>& topics,
                                            const std::string& words) {
    std::vector<std::string> wanted;
    std::istringstream in(Lower(words));
    for (std::string w; in >> w;) wanted.push_back(w);
    std::vector<const HelpTopic*> found;
    // all_of is true for an empty list, so without this return a blank search would match every
    // topic.
    if (wanted.empty()) return found;
    for (const HelpTopic& t : topics) {
        const std::string text = Lower(t.title + " " + t.text);
        if (std::all_of(wanted.begin(), wanted.end(), [&text](const std::string& w) {
                // Parts of words count too: "calc" finds a topic with "calculator".
                return text.find(w) != std::string::npos;
            })) {
            found.push_back(&t);
        }
    }
    return found;
}

}  // namespace corvane
