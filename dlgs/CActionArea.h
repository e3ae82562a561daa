// The strip of push buttons along the bottom edge of a frame control: up
// to three buttons and an icon button, chosen by id from the control's own
// dialog whenever a page is shown, with captions from the DTM's texts by
// their role in the set, laid out right-aligned 10 pixels apart.
#pragma once

#include "platform/win/WinTypes.h"

class IDialogTextSource;
class QPushButton;
class QWidget;

class CActionArea {
public:
    // Captions by role (DTM text ids).
    static constexpr LONG TextOk = 30300;
    static constexpr LONG TextClose = 30301;
    static constexpr LONG TextApply = 30302;
    static constexpr LONG TextRead = 30303;
    static constexpr LONG TextRefresh = 30304;
    static constexpr LONG TextCancel = 30351;
    // The icon of the icon button and the tree it stands beside.
    static constexpr int IconButtonImage = 216;
    static constexpr int NavigationTree = 408;
    // Pixels between the buttons and from the right edge; pixels between the
    // buttons' bottom and the owner's bottom edge.
    static constexpr int Gap = 10;
    static constexpr int BottomMargin = 29;

    // The owner is the control's dialog holding the buttons; the texts come
    // from its link to the DTM. Neither is owned.
    CActionArea(QWidget* owner, IDialogTextSource* texts);
    virtual ~CActionArea();
    CActionArea(const CActionArea&) = delete;
    CActionArea& operator=(const CActionArea&) = delete;

    // Each set shows its buttons, hides and drops the others, sets the
    // captions and lays the strip out for the owner's size.
    void SetOneButton(int first);
    void SetTwoButtons(int first, int third);
    void SetTwoButtonsAlt(int first, int third);
    void SetThreeButtons(int first, int second, int third);
    void SetButtonsWithIcon(int first, int third, int icon);

    void Layout(int width, int height);
    void UpdateTexts();
    void EnableButtons();
    // The second and third button; the first stays enabled.
    void DisableButtons();
    void FocusThird();
    // The library's icon resource as the icon button's image; false when
    // the icon is missing.
    bool SetIcon(int iconId);

    int Mode() const { return m_mode; }

private:
    QPushButton* Button(int id) const;
    void SetTwo(int first, int third, int mode);
    void Drop(QPushButton*& button);
    void Show(QPushButton* button);
    void SetCaption(QPushButton* button, LONG textId);
    void Apply();

    QPushButton* m_first = nullptr;
    QPushButton* m_second = nullptr;
    QPushButton* m_third = nullptr;
    QPushButton* m_icon = nullptr;
    int m_mode = 0;
    QWidget* m_owner;
    IDialogTextSource* m_texts;
};
