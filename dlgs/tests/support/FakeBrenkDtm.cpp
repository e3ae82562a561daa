#include "dlgs/tests/support/FakeBrenkDtm.h"

#include "platform/ui/BstrText.h"

namespace dlgstest {

namespace {

BSTR Text(const QString& text)
{
    return zv7::ui::ToBstr(text).Detach();
}

BSTR Text(const std::wstring& text)
{
    return SysAllocString(text.c_str());
}

void Put(VARIANT& to, const CComVariant& from)
{
    VariantInit(&to);
    VariantCopy(&to, &from);
}

void Put(T_IF_RANGE& to, const T_ZV7_RANGE& from)
{
    to.bValid = from.bValid;
    Put(to.lower, from.lower);
    Put(to.upper, from.upper);
}

void Put(T_IF_PARAMETER_CHOICE& to, const T_ZV7_CHOICE& from)
{
    to.bValid = from.bValid;
    to.uChoicelistHandle = from.uChoicelistHandle;
    to.currentChoiceString = from.bValid == 1 ? Text(from.currentChoiceString) : nullptr;
    to.uCurrentChoiceHandle = from.uCurrentChoiceHandle;
}

void Put(T_IF_PARAMETER& to, const T_ZV7_PARAMETER& from)
{
    to.bInsecure = from.bInsecure;
    to.bWriteable = from.bWriteable;
    to.bReadOnly = from.bReadOnly;
    to.name = Text(from.name);
    to.tooltip = Text(from.tooltip);
    to.handle = from.value.handle;
    Put(to.value, from.value.value);
    Put(to.choice, from.value.choice);
    Put(to.limit, from.limit);
}

void Put(T_IF_SIGNAL& to, const T_SIGNAL& from)
{
    to.bInsecure = from.bInsecure;
    to.nr = from.nr;
    to.terminal = Text(from.terminal);
    to.typestring = Text(from.typestring);
    to.tooltip = Text(from.tooltip);
    to.bReadOnly = from.bReadOnly;
    to.registerCoil.bValid = from.registerCoilValid;
    to.registerCoil.registerCoil = from.registerCoilValid == 1 ? Text(from.registerCoil) : nullptr;
    Put(to.limitInt, from.limitInt);
    Put(to.limitPhys, from.limitPhys);
    to.checkbox = static_cast<ULONG>(from.checkbox);
    to.value.handle = from.value.handle;
    to.value.tag = Text(from.value.tag);
    to.value.note = Text(from.value.note);
    Put(to.value.phys0, from.value.phys0);
    Put(to.value.phys100, from.value.phys100);
    to.value.unit = Text(from.value.unit);
    to.value.intValid = 0;
    Put(to.value.messInt, from.value.messInt);
    Put(to.value.messPhys, from.value.messPhys);
    to.value.checkboxSelected = 0;
}

void Put(T_IF_DIAGNOSIS& to, const T_DIAGNOSTIC& from)
{
    to.bInsecure = from.bInsecure;
    to.name = Text(from.name);
    to.tooltip = Text(from.tooltip);
    to.icon = static_cast<ULONG>(from.icon);
    to.handle = from.value.handle;
    Put(to.value, from.value.value);
    Put(to.choice, from.value.choice);
}

// The next scripted status of a write, 1 when the script is used up.
LONG NextWriteStatus(std::deque<LONG>& statuses)
{
    if (statuses.empty())
        return ReadStatus::Record;
    const LONG status = statuses.front();
    statuses.pop_front();
    return status;
}

}  // namespace

LONG FakeEnumeration::Next(BYTE first, std::size_t count, std::size_t& index)
{
    ++calls;
    if (first)
        position = 0;
    if (always)
        return *always;
    if (!before.empty()) {
        const LONG status = before.front();
        before.pop_front();
        return status;
    }
    if (position < count) {
        index = position++;
        return ReadStatus::Record;
    }
    return end;
}

std::string Narrow(BSTR text)
{
    std::string out;
    for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

void FakeBrenkDtm::Log(const std::string& entry)
{
    if (!logging)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.push_back(entry);
}

std::vector<std::string> FakeBrenkDtm::LogEntries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

void FakeBrenkDtm::ClearLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

std::vector<std::string> FakeBrenkDtm::LogOf(const std::string& call) const
{
    std::vector<std::string> entries;
    for (const std::string& entry : LogEntries())
        if (entry.rfind(call + " ", 0) == 0 || entry == call)
            entries.push_back(entry);
    return entries;
}

HRESULT FakeBrenkDtm::QueryInterface(REFIID riid, void** ppv)
{
    if ((!offerGUIInterface && riid == IID_IPQ_GUIInterface) || (!offerProperties && riid == IID_IBRENK_Properties)) {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

HRESULT FakeBrenkDtm::registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* eventSink)
{
    Log("registerGUI " + Narrow(invokeId) + " " + std::to_string(functionId));
    if (registerResult == S_OK)
        sink = eventSink;
    return registerResult;
}

HRESULT FakeBrenkDtm::unregisterGUI(BSTR invokeId)
{
    Log("unregisterGUI " + Narrow(invokeId));
    if (unregisterResult == S_OK)
        sink.Release();
    return unregisterResult;
}

HRESULT FakeBrenkDtm::closeGUI(BSTR invokeId)
{
    Log("closeGUI " + Narrow(invokeId));
    return S_OK;
}

HRESULT FakeBrenkDtm::getContainer(IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = container;
    if (*out)
        (*out)->AddRef();
    return containerResult;
}

HRESULT FakeBrenkDtm::getLanguage(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = language;
    return S_OK;
}

HRESULT FakeBrenkDtm::getSystemTag(BSTR* systemTag)
{
    if (!systemTag)
        return E_POINTER;
    *systemTag = SysAllocString(L"KPX1");
    return S_OK;
}

HRESULT FakeBrenkDtm::getStatus(LONG functionId, T_IF_STATUS* status)
{
    Log("getStatus " + std::to_string(functionId));
    if (!status)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *status = statuses.front();
    if (statuses.size() > 1)
        statuses.pop_front();
    return statusResult;
}

HRESULT FakeBrenkDtm::getText(LONG textId, T_IF_TEXT* text)
{
    if (!text)
        return E_POINTER;
    const auto it = texts.find(textId);
    text->status = it != texts.end() ? 1 : 0;
    text->text = it != texts.end() ? SysAllocString(it->second.c_str()) : nullptr;
    return S_OK;
}

HRESULT FakeBrenkDtm::lockDataSet(VARIANT_BOOL* locked)
{
    Log("lockDataSet");
    if (!locked)
        return E_POINTER;
    *locked = grantLock ? VARIANT_TRUE : VARIANT_FALSE;
    if (grantLock)
        ++locks;
    return S_OK;
}

HRESULT FakeBrenkDtm::unlockDataSet(VARIANT_BOOL* unlocked)
{
    Log("unlockDataSet");
    if (!unlocked)
        return E_POINTER;
    *unlocked = locks > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    if (locks > 0)
        --locks;
    return S_OK;
}

HRESULT FakeBrenkDtm::getAboutInfo(T_IF_ABOUT_INFO* info)
{
    Log("getAboutInfo");
    if (!info)
        return E_POINTER;
    if (aboutResult != S_OK)
        return aboutResult;
    BSTR* texts[] = {&info->productName, &info->version,        &info->databaseVersion, &info->fdtVersion,
                     &info->maker,       &info->supportAddress, &info->webAddress1,     &info->webAddress2};
    for (std::size_t i = 0; i < 8; ++i)
        *texts[i] = Text(i < about.size() ? about[i] : std::wstring());
    info->flag1 = aboutFlag1;
    info->privateDialogsEnabled = 1;
    return S_OK;
}

HRESULT FakeBrenkDtm::getConnectionPicture(BSTR* path, VARIANT_BOOL* central)
{
    Log("getConnectionPicture");
    if (!path || !central)
        return E_POINTER;
    if (connectionResult != S_OK)
        return connectionResult;
    *path = Text(connectionPicture);
    *central = connectionCentral;
    return S_OK;
}

HRESULT FakeBrenkDtm::getDeviceInfo(T_IF_DEVICE_INFO* info)
{
    Log("getDeviceInfo");
    if (!info)
        return E_POINTER;
    if (deviceInfoResult != S_OK)
        return deviceInfoResult;
    info->flag = deviceFlag;
    BSTR* texts[] = {&info->moduleType, &info->moduleName, &info->variant};
    for (std::size_t i = 0; i < 3; ++i)
        *texts[i] = Text(i < deviceTexts.size() ? deviceTexts[i] : std::wstring());
    return S_OK;
}

HRESULT FakeBrenkDtm::getComment(T_IF_COMMENT* record)
{
    Log("getComment");
    if (!record)
        return E_POINTER;
    if (commentResult != S_OK)
        return commentResult;
    *record = T_IF_COMMENT{commentReadOnly, Text(comment), 1, Text(firstText), Text(secondText)};
    return S_OK;
}

HRESULT FakeBrenkDtm::setComment(T_IF_COMMENT record)
{
    Log("setComment " + std::to_string(SysStringLen(record.text1)) + " " + Narrow(record.text2) + " | " +
        Narrow(record.text3) + " | " + std::to_string(record.bMoreTexts));
    if (setCommentResult != S_OK)
        return setCommentResult;
    comment = record.text1 ? record.text1 : L"";
    firstText = record.text2 ? record.text2 : L"";
    secondText = record.text3 ? record.text3 : L"";
    return S_OK;
}

HRESULT FakeBrenkDtm::getSignalItem(BYTE first, T_IF_SIGNAL_ITEM* item)
{
    Log("getSignalItem first " + std::to_string(first));
    if (!item)
        return E_POINTER;
    if (signalItemResult != S_OK)
        return signalItemResult;
    if (first)
        m_signalItem = 0;
    if (m_signalItem >= signalItems.size()) {
        *item = T_IF_SIGNAL_ITEM{0, 0, nullptr};
        return S_OK;
    }
    const auto& [number, itemName] = signalItems[m_signalItem++];
    *item = T_IF_SIGNAL_ITEM{1, number, Text(itemName)};
    return S_OK;
}

HRESULT FakeBrenkDtm::getIMRecord(T_IF_IM_INFORMATION* record, LONG* status)
{
    Log("getIMRecord");
    if (!record || !status)
        return E_POINTER;
    if (imRecordResult != S_OK)
        return imRecordResult;
    *status = ReadStatus::Record;
    if (!imStatuses.empty()) {
        *status = imStatuses.front();
        imStatuses.pop_front();
    }
    if (*status != ReadStatus::Record)
        return S_OK;
    std::vector<std::wstring> texts = imTexts;
    texts.resize(4);
    *record = T_IF_IM_INFORMATION{static_cast<LONG>(imNumber), Text(texts[0]), Text(texts[1]), Text(texts[2]),
                                  Text(texts[3])};
    return S_OK;
}

HRESULT FakeBrenkDtm::invokeFunction(LONG functionId)
{
    Log("invokeFunction " + std::to_string(functionId));
    return invokeResult;
}

HRESULT FakeBrenkDtm::requestUpload(VARIANT_BOOL* accepted)
{
    Log("requestUpload");
    if (!accepted)
        return E_POINTER;
    *accepted = transferAccepted;
    return transferResult;
}

HRESULT FakeBrenkDtm::requestDownload(VARIANT_BOOL* accepted)
{
    Log("requestDownload");
    if (!accepted)
        return E_POINTER;
    *accepted = transferAccepted;
    return transferResult;
}

HRESULT FakeBrenkDtm::getHelpFile(BSTR* path)
{
    if (!path)
        return E_POINTER;
    if (helpResult != S_OK)
        return helpResult;
    *path = Text(helpFile);
    return S_OK;
}

HRESULT FakeBrenkDtm::isEthernet(VARIANT_BOOL* answer)
{
    if (!answer)
        return E_POINTER;
    *answer = ethernet;
    return S_OK;
}

HRESULT FakeBrenkDtm::getParameter(BYTE, BYTE first, T_IF_PARAMETER* parameter, LONG* status)
{
    Log("getParameter first " + std::to_string(first));
    if (parameterScript.result != S_OK)
        return parameterScript.result;
    std::size_t index = 0;
    *status = parameterScript.Next(first, parameters.size(), index);
    if (*status == ReadStatus::Record)
        Put(*parameter, parameters[index]);
    return S_OK;
}

HRESULT FakeBrenkDtm::getChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status)
{
    Log("getChoice " + std::to_string(choiceList) + " first " + std::to_string(first));
    if (choiceScript.result != S_OK)
        return choiceScript.result;
    const auto list = choices.find(static_cast<ULONG>(choiceList));
    if (list == choices.end() && !choiceScript.always) {
        *status = ReadStatus::Failed;
        return S_OK;
    }
    std::size_t index = 0;
    *status = choiceScript.Next(first, list != choices.end() ? list->second.size() : 0, index);
    if (*status == ReadStatus::Record) {
        choice->name = Text(list->second[index].first);
        choice->uChoiceHandle = list->second[index].second;
    }
    return S_OK;
}

HRESULT FakeBrenkDtm::setParameter(BYTE mode, T_IF_PARAMETER_VALUE value, LONG* status)
{
    Log("setParameter " + std::to_string(value.handle) + " last " + std::to_string(mode));
    if (setParameterResult != S_OK)
        return setParameterResult;
    *status = NextWriteStatus(setParameterStatuses);
    return S_OK;
}

HRESULT FakeBrenkDtm::getOperationMode(BYTE first, T_IF_OPERATION_MODE* operationMode, LONG* status)
{
    Log("getOperationMode first " + std::to_string(first));
    if (operationModeScript.result != S_OK)
        return operationModeScript.result;
    std::size_t index = 0;
    *status = operationModeScript.Next(first, operationModes.size(), index);
    if (*status == ReadStatus::Record) {
        const OperationMode& mode = operationModes[index];
        *operationMode = T_IF_OPERATION_MODE{mode.mode, Text(mode.subFamily), Text(std::wstring(L"ZV7-AI8-H")),
                                             mode.moduleId, mode.currentModuleId};
    }
    return S_OK;
}

HRESULT FakeBrenkDtm::getModulType(BSTR* typeNumber)
{
    Log("getModulType");
    *typeNumber = Text(moduleType);
    return S_OK;
}

HRESULT FakeBrenkDtm::getBusAddress(T_IF_BUS_ADDRESS* address)
{
    *address = busAddress;
    return S_OK;
}

HRESULT FakeBrenkDtm::getName(T_IF_NAME* out)
{
    *out = T_IF_NAME{nameReadOnly, Text(name)};
    return S_OK;
}

HRESULT FakeBrenkDtm::setName(T_IF_NAME out)
{
    Log("setName " + Narrow(out.name));
    if (setNameResult == S_OK)
        name = out.name ? out.name : L"";
    return setNameResult;
}

HRESULT FakeBrenkDtm::setOperationMode(LONG mode)
{
    Log("setOperationMode " + std::to_string(mode));
    return setOperationModeResult;
}

HRESULT FakeBrenkDtm::setBusAddress(ULONG address)
{
    Log("setBusAddress " + std::to_string(address));
    if (setBusAddressResult == S_OK)
        busAddress.address = address;
    return setBusAddressResult;
}

HRESULT FakeBrenkDtm::getSignal(BYTE, BYTE first, T_IF_SIGNAL* signal, LONG* status)
{
    Log("getSignal first " + std::to_string(first));
    if (signalScript.result != S_OK)
        return signalScript.result;
    std::size_t index = 0;
    *status = signalScript.Next(first, signalList.size(), index);
    if (*status == ReadStatus::Record)
        Put(*signal, signalList[index]);
    return S_OK;
}

HRESULT FakeBrenkDtm::setSignal(BYTE mode, T_IF_SIGNAL_VALUE value, LONG* status)
{
    Log("setSignal " + std::to_string(value.handle) + " last " + std::to_string(mode) + " " + Narrow(value.tag));
    writtenOptions.push_back(value.checkboxSelected);
    *status = NextWriteStatus(setSignalStatuses);
    return S_OK;
}

HRESULT FakeBrenkDtm::getSignalParameter(BYTE, BYTE first, ULONG signal, T_IF_PARAMETER* parameter, LONG* status)
{
    Log("getSignalParameter " + std::to_string(signal) + " first " + std::to_string(first));
    if (signalParameterScript.result != S_OK)
        return signalParameterScript.result;
    std::size_t index = 0;
    *status = signalParameterScript.Next(first, signalParameters.size(), index);
    if (*status == ReadStatus::Record)
        Put(*parameter, signalParameters[index]);
    return S_OK;
}

HRESULT FakeBrenkDtm::setSignalParameter(BYTE mode, ULONG signal, T_IF_PARAMETER_VALUE value, LONG* status)
{
    Log("setSignalParameter " + std::to_string(signal) + " " + std::to_string(value.handle) + " last " +
        std::to_string(mode));
    *status = NextWriteStatus(setSignalParameterStatuses);
    return S_OK;
}

HRESULT FakeBrenkDtm::getSignalDiagnosis(BYTE, BYTE first, ULONG signal, T_IF_DIAGNOSIS* diagnosis, LONG* status)
{
    Log("getSignalDiagnosis " + std::to_string(signal) + " first " + std::to_string(first));
    auto& script = signalDiagnoses[signal];
    if (script.empty()) {
        *status = ReadStatus::End;
        return S_OK;
    }
    const auto [answer, text] = script.front();
    script.pop_front();
    *status = answer;
    if (answer == ReadStatus::Record) {
        diagnosis->name = Text(std::wstring(L"Diagnosis"));
        diagnosis->choice.bValid = 1;
        diagnosis->choice.currentChoiceString = Text(text);
    }
    return S_OK;
}

HRESULT FakeBrenkDtm::getDiagnosis(BYTE, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status)
{
    Log("getDiagnosis first " + std::to_string(first));
    if (diagnosisScript.result != S_OK)
        return diagnosisScript.result;
    std::size_t index = 0;
    *status = diagnosisScript.Next(first, diagnoses.size(), index);
    if (*status == ReadStatus::Record)
        Put(*diagnosis, diagnoses[index]);
    return S_OK;
}

HRESULT FakeBrenkDtm::getStationState(T_IF_STATION_STATE* state, LONG* status)
{
    Log("getStationState");
    *status = NextWriteStatus(stationStatuses);
    if (*status != ReadStatus::Record)
        return S_OK;
    state->diagnosisFlag = stationState.diagnosisFlag;
    state->changeIdFlag = stationState.changeIdFlag;
    state->leftState = stationState.leftState;
    state->leftStateText = Text(stationState.leftStateText);
    state->rightState = stationState.rightState;
    state->rightStateText = Text(stationState.rightStateText);
    for (int slot = 0; slot < ZV7_IF_SLOT_COUNT; ++slot)
        state->slotState[slot] = stationState.slotState[slot];
    return S_OK;
}

HRESULT FakeBrenkDtm::openSlotFunction(LONG slot)
{
    Log("openSlotFunction " + std::to_string(slot));
    return openSlotResult;
}

HRESULT FakeBrenkDtm::getHLLData(BYTE bFirst, LONG modul, LONG* errorCode, T_IF_HLL_DATA* hll)
{
    Log("getHLLData " + std::to_string(bFirst) + " " + std::to_string(modul));
    if (!errorCode || !hll)
        return E_POINTER;
    if (liveListResult != S_OK)
        return liveListResult;
    *errorCode = liveListError;
    *hll = T_IF_HLL_DATA{};
    const auto found = liveList.find(modul);
    if (found != liveList.end())
        *hll = found->second;
    return S_OK;
}

HRESULT FakeBrenkDtm::getIMData(BYTE bFirst, LONG slot, LONG* errorCode, T_IF_IM_INFORMATION* imData,
                                VARIANT_BOOL* privateEnabled)
{
    Log("getIMData " + std::to_string(bFirst) + " " + std::to_string(slot));
    if (!errorCode || !imData || !privateEnabled)
        return E_POINTER;
    if (imResult != S_OK)
        return imResult;
    *errorCode = imError;
    *privateEnabled = imPrivateEnabled;
    *imData = T_IF_IM_INFORMATION{0, nullptr, nullptr, nullptr, nullptr};
    if (bFirst == 1)
        imPosition = 0;
    if (!imReady || imError != 0 || imPosition >= imEntries.size())
        return S_OK;
    const auto& entry = imEntries[imPosition++];
    *imData = T_IF_IM_INFORMATION{1, Text(entry[0]), Text(entry[1]), Text(entry[2]), Text(entry[3])};
    return S_OK;
}

HRESULT FakeBrenkDtm::getModulLabel(VARIANT_BOOL first, T_IF_MODUL_LABEL* label, LONG* status)
{
    Log(std::string("getModulLabel ") + (first == VARIANT_TRUE ? "first" : "next"));
    if (!label || !status)
        return E_POINTER;
    if (labelScript.result != S_OK)
        return labelScript.result;
    std::size_t index = 0;
    *status = labelScript.Next(first == VARIANT_TRUE ? 1 : 0, labels.size(), index);
    *label = T_IF_MODUL_LABEL{};
    if (*status != ReadStatus::Record)
        return S_OK;
    const Label& from = labels[index];
    label->valid = from.valid;
    label->slot = from.slot;
    label->lineCount = from.lineCount >= 0 ? from.lineCount : static_cast<LONG>(from.lines.size());
    label->headerLine = Text(from.header);
    label->metafilePath = Text(from.metafile);
    for (std::size_t line = 0; line < from.lines.size() && line < ZV7_IF_LABEL_LINES; ++line)
        label->lines[line] = T_IF_MODUL_LABEL_LINE{static_cast<LONG>(line), Text(from.lines[line])};
    return S_OK;
}

HRESULT FakeBrenkDtm::getLabelSettings(T_IF_LABEL_SETTINGS* settings)
{
    Log("getLabelSettings");
    if (!settings)
        return E_POINTER;
    if (labelSettingsResult != S_OK)
        return labelSettingsResult;
    settings->printerName = Text(labelPrinter);
    settings->fontName = Text(labelFont);
    settings->fontSize = labelSize;
    settings->leftMargin = labelLeft;
    settings->topMargin = labelTop;
    std::copy(labelRotation.begin(), labelRotation.end(), settings->rotation);
    settings->printingAllowed = labelPrintingAllowed;
    settings->bReadOnly = labelReadOnly;
    return S_OK;
}

HRESULT FakeBrenkDtm::setLabelSettings(T_IF_LABEL_SETTINGS settings)
{
    std::string rotation;
    for (BYTE flag : settings.rotation)
        rotation += std::to_string(flag);
    Log("setLabelSettings " + Narrow(settings.printerName) + " | " + Narrow(settings.fontName) + " | " +
        std::to_string(settings.fontSize) + " " + std::to_string(settings.leftMargin) + " " +
        std::to_string(settings.topMargin) + " " + rotation);
    labelPrinter = settings.printerName ? settings.printerName : L"";
    labelFont = settings.fontName ? settings.fontName : L"";
    labelSize = settings.fontSize;
    labelLeft = settings.leftMargin;
    labelTop = settings.topMargin;
    std::copy(std::begin(settings.rotation), std::end(settings.rotation), labelRotation.begin());
    return S_OK;
}

}  // namespace dlgstest
