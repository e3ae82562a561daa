/*
 * Decides whether a node fits a place by comparing the bus categories it requires with those
 * offered there, and words the refusal. Problem collects the missing categories and then looks for
 * advice: the top if that offers everything required, else the parents the caller names.
 * Categories are compared by id alone; their names serve only the text.
 */
#include "frame/CNodePlacement.h"

#include <algorithm>
#include <cwctype>

#include "frame/core/CFrameCore.h"
#include "platform/fdt/IFdtCommunication.h"

namespace zv7::frame {

namespace {

// GUIDs compare without regard to case or braces.
std::wstring GuidKey(const std::wstring& id)
{
    // Hyphens stay, so "{AB-1}" and "ab-1" both give "ab-1", while "ab1" remains a different key.
    std::wstring key;
    for (wchar_t c : id)
        if (c != L'{' && c != L'}')
            key += static_cast<wchar_t>(std::towlower(c));
    return key;
}

bool Offers(const std::vector<BusCategory>& offered, const BusCategory& wanted)
{
    return std::any_of(offered.begin(), offered.end(),
                       [&](const BusCategory& c) { return GuidKey(c.id) == GuidKey(wanted.id); });
}

// Joins as in a sentence: "A", "A and B", "A, B and C". A category without a name shows its id,
// and an empty list reads "nothing", as in "offers nothing".
std::string Names(const std::vector<BusCategory>& categories)
{
    std::string text;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (i > 0)
            text += i + 1 == categories.size() ? " and " : ", ";
        text += Narrow(categories[i].name.empty() ? categories[i].id : categories[i].name);
    }
    return text.empty() ? "nothing" : text;
}

}  // namespace

std::vector<BusCategory> CNodePlacement::OfferedAtTheTop()
{
    return {{FDT_PROTOCOL_PROFIBUS_DPV1, L"Profibus DP/V1"}};
}

std::string CNodePlacement::Problem(const std::wstring& node, const std::wstring& progId, long deviceType,
                                    const std::vector<BusCategory>& required, const std::wstring& place,
                                    const std::optional<std::vector<BusCategory>>& offered,
                                    const std::vector<std::wstring>& parentsOffering)
{
    if (!offered)
        return {};
    std::vector<BusCategory> missing;
    for (const BusCategory& category : required)
        if (!Offers(*offered, category))
            missing.push_back(category);
    // A type that requires no category fits everywhere, as nothing can be missing.
    if (missing.empty())
        return {};
    const std::string where = place.empty() ? "the top" : "\"" + Narrow(place) + "\"";
    std::string text = "\"" + Narrow(node) + "\" cannot go " + (place.empty() ? "at " : "into ") + where + ": " +
                       Narrow(progId) + " of type " + std::to_string(deviceType) + " needs a channel of " +
                       Names(missing) + ", and " + where + " offers " + Names(*offered) + "; ";
    // Tests everything required, not just what is missing here: a place that offers one of two
    // categories says nothing about whether the top offers both.
    if (OffersAll(OfferedAtTheTop(), required))
        return text + "put it at the top (without --parent)";
    text += "put it below a channel of " + Names(missing);
    // parentsOffering[0] is read further down, so the empty list has to leave here.
    if (parentsOffering.empty())
        return text + " (--parent TAG --channel NAME)";
    text += ", as ";
    // The first name is tested before the last, so a single one gets no "and". A, B and C give: as
    // "A", "B" and "C" have (--parent A --channel NAME).
    for (std::size_t i = 0; i < parentsOffering.size(); ++i)
        text += (i == 0                            ? "\""
                 : i + 1 == parentsOffering.size() ? " and \""
                                                   : ", \"") +
                Narrow(parentsOffering[i]) + "\"";
    return text + (parentsOffering.size() == 1 ? " has" : " have") + " (--parent " + Narrow(parentsOffering[0]) +
           " --channel NAME)";
}

// True for an empty required list, whatever is offered.
bool CNodePlacement::OffersAll(const std::vector<BusCategory>& offered, const std::vector<BusCategory>& required)
{
    return std::all_of(required.begin(), required.end(), [&](const BusCategory& c) { return Offers(offered, c); });
}

}  // namespace zv7::frame
