// The frame's topology around a central module "KPX" whose slot channels
// "KPX/Slot NN" hold fake I/O-module DTMs: the frame's core as the fake
// frame, the DTM's frame properties and document object as its data set
// keeps them, and channel documents as an I/O module writes them.
#pragma once

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/CComPtr.h"

#include "FakeIOModuleDtm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace dtmcore_test {

class SlotChildrenFrame : public ::testing::Test {
protected:
    static constexpr const wchar_t* Own = L"KPX";

    SlotChildrenFrame()
    {
        m_core->SetSchemaFolder(fdttest::SchemaFolderText().m_str);
        EXPECT_TRUE(m_core->AddFakeNode(Own, nullptr));
        m_properties = std::make_unique<CDtmProperties>(m_core->Container(Own), CComBSTR(Own));
        m_propertiesField = m_properties.get();
    }

    // A fake I/O-module DTM below the slot's channel.
    CComPtr<FakeIOModuleDtm> Place(ULONG slot, const std::wstring& tag)
    {
        wchar_t channel[16] = {};
        std::swprintf(channel, 16, L"/Slot %02lu", static_cast<unsigned long>(slot));
        CComPtr<FakeIOModuleDtm> child(new FakeIOModuleDtm);
        EXPECT_TRUE(
            m_core->AddFakeNode(tag, static_cast<IBRENK_Properties*>(child.p), Own, Own + std::wstring(channel)));
        return child;
    }
    // A process channel's FDT channel document.
    std::wstring ChannelDocument(const wchar_t* tag, BYTE protectedByChannelAssignment)
    {
        FDTChannelElement channel(tag, L"Channel_1", protectedByChannelAssignment, 0, 1, 0);
        FDTChannelTypeElement channelType;
        VersionInformationElement version(L"Analog input", L"Maker", L"1.0", L"2026-12-16");
        DpAddressElement address(0, 16);
        CComBSTR text;
        EXPECT_TRUE(m_xmlMsg.CreateProfibusChannel(channel, channelType, version, address, text));
        return text.m_str ? text.m_str : L"";
    }
    long HandOuts(const std::wstring& tag) const { return m_core->Node(tag)->handOuts; }
    // Calls on the frame by method and the tag they carry.
    size_t FrameCalls(const std::string& method, const std::string& tag = "KPX") const
    {
        return m_core->Recorder().Count({method, tag, {}});
    }

    std::shared_ptr<zv7::frame::CFrameCore> m_core = zv7::frame::CFrameCore::Create();
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    FDTXMLMsg* m_xmlMsgField = &m_xmlMsg;
    std::unique_ptr<CDtmProperties> m_properties;
    CDtmProperties* m_propertiesField = nullptr;
};

}  // namespace dtmcore_test
