#pragma once

// The manual's topics and the search over them: a topic is what follows an anchor
// (<a name="x"></a>) up to the next one, titled by its first heading.

#include <string>
#include <vector>

namespace corvane {

struct HelpTopic {
    std::string anchor;  // the name to go to ("calculator")
    std::string title;   // its heading as shown ("The calculator")
    std::string text;    // its words, without markup
};

// The topics of a manual's HTML, in their order in the file.
std::vector<HelpTopic> HelpTopics(const std::string& html);

// The topics holding every word of words (blank-separated, letters A-Z in either case), in order;
// none for no words.
std::vector<const HelpTopic*> TopicsHolding(const std::vector<HelpTopic>& topics,
                                            const std::string& words);

}  // namespace corvane
