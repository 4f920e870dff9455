#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lumelo/agents/AgentCatalog.h"
#include "lumelo/agents/AgentTool.h"

namespace lumelo {
namespace {

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : std::string(separator)) + item;
    }
    return out;
}

// Every test binary runs without the agents' folder variables, so that no
// test reaches the agent folders of whoever runs it; the test harness takes
// the list from the catalog.
TEST(AgentCatalog, APluginFileIsNamedExactlyByPluginShapedRows) {
    for (const AgentProfile& row : agentCatalog) {
        SCOPED_TRACE(std::string(row.displayName));
        EXPECT_EQ(row.shape == HookFileShape::pluginFile, row.plugin != nullptr);
    }
}

TEST(AgentCatalog, EveryFolderVariableIsClearedInTests) {
    const char* cleared = std::getenv("LUMELO_CLEARED_VARIABLES");
    ASSERT_NE(cleared, nullptr) << "run through ctest (cmake/Testing.cmake isolates the binary)";
    const std::string list = std::string(",") + cleared + ",";
    for (const AgentProfile& agent : agentCatalog) {
        if (agent.folderVariable.empty()) {
            continue;
        }
        const std::string variable(agent.folderVariable);
        SCOPED_TRACE(variable);
        EXPECT_NE(list.find("," + variable + ","), std::string::npos);
        EXPECT_EQ(std::getenv(variable.c_str()), nullptr);
    }
}

std::string sourceFile(const std::string& path) {
    std::ifstream file(std::string(LUMELO_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs of spaces and line breaks as one space, for text that wraps lines.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (!space || (!out.empty() && out.back() != ' ')) {
            out += space ? ' ' : c;
        }
    }
    return out;
}

// The hook file where nothing moves it, as the manual and the removal
// advice show it.
std::string defaultHookFile(const AgentProfile& agent) {
    const std::string under = agent.folderBase == FolderBase::xdgConfigHome ? "~/.config/" : "~/";
    return under + std::string(agent.defaultFolder) + "/" + std::string(agent.hookFile);
}

// Whether `text` holds any of the alternatives.
bool holdsAny(const std::string& text, const std::vector<std::string>& alternatives) {
    for (const auto& alternative : alternatives) {
        if (text.find(alternative) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The lists of agents outside the code name every agent of the catalog (the
// joined lists in its order, so that one more or one less shows) and each
// agent's facts that they mention.
TEST(AgentCatalog, ListsOutsideTheCodeFollowIt) {
    std::vector<std::string> idList;
    std::vector<std::string> nameList;
    for (const AgentProfile& agent : agentCatalog) {
        idList.emplace_back(agent.wire->word);
        nameList.emplace_back(agent.displayName);
    }
    const std::string ids = joined(idList, " ");
    const std::string names = joined(nameList, ", ");
    // What each file must hold, each as alternatives.
    std::map<std::string, std::vector<std::vector<std::string>>> wanted = {
        {"app/completions/lumelo.bash", {{"\"" + ids + "\""}, {"\"" + ids + " --all\""}}},
        {"app/completions/_lumelo", {{"compadd " + ids + " ;;"}, {"compadd " + ids + " --all ;;"}}},
        {"app/completions/lumelo.fish", {{"-a '" + ids + "'"}, {"-a '" + ids + " --all'"}}},
        {"data/com.quarnfield.lumelo.metainfo.xml.in", {{"(" + names + ")"}}},
        {"README.md", {{"— " + names + " —"}}},
        {"docs/guide.md", {{"(`" + joined(idList, "`, `") + "`)"}}},
    };
    for (const AgentProfile& agent : agentCatalog) {
        const std::string name(agent.displayName);
        // The guide's tables: where each agent's file is, and the events hooked.
        std::vector<std::string> events;
        for (std::string_view event : agent.hookedEvents) {
            events.push_back("`" + std::string(event) + "`");
        }
        wanted["docs/guide.md"].push_back({"| " + name + " | `"});
        if (!events.empty()) {
            wanted["docs/guide.md"].push_back({"| " + name + " | " + joined(events, ", ") + " |"});
        }
        for (const char* file : {"app/lumelo.h2m", "packaging/postrm"}) {
            wanted[file].push_back({defaultHookFile(agent)});
            if (!agent.folderVariable.empty()) {
                wanted[file].push_back({std::string(agent.folderVariable)});
            }
        }
        if (agent.wire->input == agent_wire::EventInput::standardInput) {
            const std::string word(agent.wire->word);
            wanted["hook/lumelo-hook.h2m"].push_back({".B " + word, ".BR " + word});
            for (const auto& event : agent.wire->events) {
                wanted["hook/lumelo-hook.h2m"].push_back({std::string(event.event)});
            }
        }
    }
    for (const auto& [file, snippets] : wanted) {
        const std::string text = oneLine(sourceFile(file));
        ASSERT_FALSE(text.empty()) << file;
        for (const auto& alternatives : snippets) {
            EXPECT_TRUE(holdsAny(text, alternatives)) << file << " lacks " << alternatives[0];
        }
    }
}

}  // namespace
}  // namespace lumelo
