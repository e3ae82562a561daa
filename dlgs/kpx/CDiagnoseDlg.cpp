/*
 * Shows the states of a station's two central modules and of its slots, and asks the DTM for a
 * module's own interface when its slot is clicked. Activate has to attach the link and the reader
 * to the DTM before CyclicRead can use them. The cyclic calls then alternate between reading the
 * station and updating the status bar. Each read fills m_stationState, from which the pictures,
 * texts and offline line are drawn; the marks and the offline line also depend on the link's
 * connection state.
 */
#include "dlgs/kpx/CDiagnoseDlg.h"

#include <QCursor>

#include "platform/ui/CPicture.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// Pictures of the states 0, 1 and 2: the central module's and a slot's.
constexpr int CentralPictures[] = {278, 280, 276};
// Indexed by state, so the order matters: state 1 shows 275 for a slot and 280 for a central
// module.
constexpr int SlotPictures[] = {279, 275, 277};

// The slot pictures need consecutive ids in slot order, because their ids are computed from
// FirstSlotId. The three rows in the group box explain the pictures in the order of the states:
// 278 and 279 for 0, 280 and 275 for 1, 276 and 277 for 2. Change them together with the two
// picture tables above.
constexpr DialogItem Items[] = {
    {287, ControlKind::Static, 3, 15, 200, 10, Style::Title, nullptr},
    {CDiagnoseDlg::OfflineLineId, ControlKind::Static, 9, 35, 262, 13, Style::Center | Style::Hidden, nullptr},
    {CDiagnoseDlg::PrimaryPictureId, ControlKind::Picture, 10, 54, 19, 18, Style::Notify, "278"},
    {CDiagnoseDlg::SecondaryPictureId, ControlKind::Picture, 29, 54, 19, 18, Style::Notify, "278"},
    {301, ControlKind::Picture, 48, 56, 14, 16, Style::Notify, "279"},
    {302, ControlKind::Picture, 62, 56, 14, 16, Style::Notify, "279"},
    {303, ControlKind::Picture, 76, 56, 14, 16, Style::Notify, "279"},
    {304, ControlKind::Picture, 90, 56, 14, 16, Style::Notify, "279"},
    {305, ControlKind::Picture, 104, 56, 14, 16, Style::Notify, "279"},
    {306, ControlKind::Picture, 118, 56, 14, 16, Style::Notify, "279"},
    {307, ControlKind::Picture, 132, 56, 14, 16, Style::Notify, "279"},
    {308, ControlKind::Picture, 146, 56, 14, 16, Style::Notify, "279"},
    {309, ControlKind::Picture, 160, 56, 14, 16, Style::Notify, "279"},
    {310, ControlKind::Picture, 174, 56, 14, 16, Style::Notify, "279"},
    {311, ControlKind::Picture, 188, 56, 14, 16, Style::Notify, "279"},
    {312, ControlKind::Picture, 202, 56, 14, 16, Style::Notify, "279"},
    {313, ControlKind::Picture, 216, 56, 14, 16, Style::Notify, "279"},
    {314, ControlKind::Picture, 230, 56, 14, 16, Style::Notify, "279"},
    {315, ControlKind::Picture, 244, 56, 14, 16, Style::Notify, "279"},
    {316, ControlKind::Picture, 258, 56, 14, 16, Style::Notify, "279"},
    {399, ControlKind::Static, 11, 75, 15, 8, Style::Center, "L"},
    {400, ControlKind::Static, 30, 75, 15, 8, Style::Center, "R"},
    {401, ControlKind::Static, 48, 75, 15, 8, Style::Center, "1"},
    {402, ControlKind::Static, 61, 75, 15, 8, Style::Center, "2"},
    {403, ControlKind::Static, 75, 75, 15, 8, Style::Center, "3"},
    {404, ControlKind::Static, 89, 75, 15, 8, Style::Center, "4"},
    {405, ControlKind::Static, 104, 75, 15, 8, Style::Center, "5"},
    {406, ControlKind::Static, 118, 75, 15, 8, Style::Center, "6"},
    {407, ControlKind::Static, 131, 75, 15, 8, Style::Center, "7"},
    {408, ControlKind::Static, 145, 75, 15, 8, Style::Center, "8"},
    {409, ControlKind::Static, 158, 75, 15, 8, Style::Center, "9"},
    {410, ControlKind::Static, 173, 75, 15, 8, Style::Center, "10"},
    {411, ControlKind::Static, 187, 75, 15, 8, Style::Center, "11"},
    {412, ControlKind::Static, 201, 75, 15, 8, Style::Center, "12"},
    {413, ControlKind::Static, 215, 75, 15, 8, Style::Center, "13"},
    {414, ControlKind::Static, 230, 75, 15, 8, Style::Center, "14"},
    {415, ControlKind::Static, 244, 75, 15, 8, Style::Center, "15"},
    {416, ControlKind::Static, 257, 75, 15, 8, Style::Center, "16"},
    {426, ControlKind::Static, 11, 92, 93, 9, Style::Right, nullptr},
    {CDiagnoseDlg::PrimaryIconId, ControlKind::ListView, 110, 91, 16, 16,
     Style::NoHeader | Style::NoScroll | Style::Hidden, nullptr},
    {CDiagnoseDlg::PrimaryTextId, ControlKind::Static, 133, 92, 222, 9, 0, nullptr},
    {425, ControlKind::Static, 11, 111, 93, 9, Style::Right, nullptr},
    {CDiagnoseDlg::SecondaryIconId, ControlKind::ListView, 110, 108, 16, 16,
     Style::NoHeader | Style::NoScroll | Style::Hidden, nullptr},
    {CDiagnoseDlg::SecondaryTextId, ControlKind::Static, 133, 111, 215, 9, 0, nullptr},
    {289, ControlKind::GroupBox, 10, 132, 263, 100, 0, nullptr},
    {290, ControlKind::Picture, 20, 142, 19, 18, 0, "278"},
    {291, ControlKind::Picture, 45, 143, 14, 16, 0, "279"},
    {292, ControlKind::Static, 70, 147, 195, 9, 0, nullptr},
    {293, ControlKind::Picture, 20, 172, 19, 18, 0, "280"},
    {294, ControlKind::Picture, 45, 173, 14, 16, 0, "275"},
    {295, ControlKind::Static, 70, 177, 195, 9, 0, nullptr},
    {296, ControlKind::Picture, 20, 202, 19, 18, 0, "276"},
    {297, ControlKind::Picture, 45, 203, 14, 16, 0, "277"},
    {298, ControlKind::Static, 70, 207, 195, 9, 0, nullptr},
};
constexpr DialogTemplate Dialog{CDiagnoseDlg::DialogId, 356, 241, Items};

// Pairs a control with the number of its text. The template leaves these controls without one, and
// Activate fills them through SetCaptionTexts.
constexpr std::pair<int, LONG> Captions[] = {{287, 30001}, {426, 30012}, {425, 30013}, {289, 30002},
                                             {292, 30003}, {295, 30004}, {298, 30005}};

}  // namespace

CDiagnoseDlg::CDiagnoseDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQPageBase(lang, statusBar, Captions)
{
    // The first cyclic call should fill the page with states; the status bar follows on the
    // second.
    m_state = StepStationState;
}

const DialogTemplate& CDiagnoseDlg::Template() const
{
    return Dialog;
}

void CDiagnoseDlg::OnCreated()
{
    CPQPageBase::OnCreated();
    // The icons are just created here; they are attached to their list controls on the first
    // activation.
    m_primaryIcon = std::make_unique<CListIcon>(Window(), LangResources(), &m_link);
    m_secondaryIcon = std::make_unique<CListIcon>(Window(), LangResources(), &m_link);
    if (QWidget* line = DialogControl(Window(), OfflineLineId)) {
        line->setFont(CPQDialogBasicFunctions::BoldFont(8));
        // Without this a label paints no background of its own and the red would not show.
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, Qt::red);
        palette.setColor(QPalette::WindowText, Qt::black);
        line->setPalette(palette);
    }
    // Slots count from 1 here, so slot 1 belongs to FirstSlotId itself. The number is captured by
    // value because the loop variable is gone when a click arrives, and naming the page as context
    // ends the connection with the page.
    for (LONG slot = 1; slot <= ZV7_IF_SLOT_COUNT; ++slot) {
        if (auto* picture = DialogControlAs<CPicture>(Window(), FirstSlotId + static_cast<int>(slot) - 1))
            QObject::connect(picture, &CPicture::clicked, this, [this, slot] { OnSlotClicked(slot); });
    }
}

// Locks the DTM first and then attaches the reader. The result is false as soon as one of the two
// fails, and an exception counts as a failure too, so none leaves this method.
bool CDiagnoseDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        if (!m_reader.Attach(dtm))
            return false;
        // A page can be activated again after it was deactivated, but its icons must be attached
        // just once.
        if (m_iconsPending) {
            m_primaryIcon->Attach(PrimaryIconId);
            m_secondaryIcon->Attach(SecondaryIconId);
            m_iconsPending = false;
        }
        SetCaptionTexts();
        return true;
    } catch (...) {
        return false;
    }
}

bool CDiagnoseDlg::Deactivate()
{
    return m_link.Release();
}

// Does one step per call. A failed read leaves the step unchanged, so the next call tries the
// station again while the page keeps its last states. An exception is answered as nothing new.
LONG CDiagnoseDlg::CyclicRead(LONG functionId)
{
    try {
        switch (m_state) {
        case StepStatusBar:
            // Moved on before the update, so an exception in the status bar cannot keep the page
            // from reading the station next time.
            m_state = StepStationState;
            return m_link.UpdateStatusBar(functionId);
        case StepStationState:
            if (!m_reader.ReadModuleStates(m_stationState))
                return CYCLIC_READ_FAILED;
            ShowSlotStates();
            ShowStateTexts();
            ShowOfflineLine();
            // Set last: if drawing throws, the station is read and drawn again on the next call.
            m_state = StepStatusBar;
            return CYCLIC_SHOWN;
        default: return CYCLIC_NOTHING_NEW;
        }
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

// The left state goes to the primary picture and the right state to the secondary one. The slot
// states count from 0, so slotState[0] belongs to FirstSlotId.
void CDiagnoseDlg::ShowSlotStates()
{
    // A state outside 0 to 2 leaves the picture as it was.
    const auto show = [this](int id, ULONG state, const int (&pictures)[3]) {
        auto* picture = DialogControlAs<CPicture>(Window(), id);
        if (picture == nullptr)
            return;
        // A slot that holds a module offers its own user interface.
        if (id >= FirstSlotId)
            picture->setCursor(state != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The state is unsigned, so this one comparison keeps the index inside the table. A slot
        // in state 7 gets the pointing hand but keeps its former picture.
        if (state <= 2)
            picture->SetResource(pictures[state]);
    };
    // The ids of the central pictures must stay below FirstSlotId, or they would be given a slot's
    // cursor.
    show(PrimaryPictureId, m_stationState.leftState, CentralPictures);
    show(SecondaryPictureId, m_stationState.rightState, CentralPictures);
    for (int slot = 0; slot < ZV7_IF_SLOT_COUNT; ++slot)
        show(FirstSlotId + slot, m_stationState.slotState[slot], SlotPictures);
}

void CDiagnoseDlg::ShowStateTexts()
{
    m_link.SetItemText(PrimaryTextId, m_stationState.leftStateText);
    m_link.SetItemText(SecondaryTextId, m_stationState.rightStateText);
    // The marks follow the connection word of the last status read.
    const bool shown = m_link.ConnectionState() == 1;
    // The icons exist only once the page has been created.
    if (m_primaryIcon)
        m_primaryIcon->Show(shown);
    if (m_secondaryIcon)
        m_secondaryIcon->Show(shown);
}

void CDiagnoseDlg::ShowOfflineLine()
{
    QWidget* line = DialogControl(Window(), OfflineLineId);
    if (line == nullptr)
        return;
    // The station state's second flag reports the station offline; a
    // station whose link is lost (the last status read says so) is shown
    // offline too, so that its last states do not pass for current ones.
    if (m_stationState.changeIdFlag == 1 || m_link.ConnectionState() == ConnectionLost) {
        // Either sign is enough: with the flag at 0 but the link lost, the line still appears.
        m_link.SetItemTextById(OfflineLineId, TextOffline);
        line->show();
    } else if (m_stationState.changeIdFlag == 0) {
        // Hiding needs both the flag at 0 and a link that is not lost. Any other flag value leaves
        // the line as it is.
        line->hide();
    }
}

// Receives the slot number counted from 1 and passes it on whatever the slot's state, so a click
// on an empty slot reaches the DTM too. Exceptions end here because the method runs from a Qt
// signal, which must not let them through.
void CDiagnoseDlg::OnSlotClicked(LONG slot)
{
    try {
        // The DTM opens the module's interface, or not: nothing is shown.
        if (CComPtr<IBRENK_Properties> properties = m_link.Properties())
            properties->openSlotFunction(slot);
    } catch (...) {
    }
}
