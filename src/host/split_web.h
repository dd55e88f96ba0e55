// Split web windows: a frame page (title bar and border) around a body page, as two windows
// that look and move as one. The frame runs modally; its body is a modeless window it owns,
// made anew at each completion of the frame page's own document and freed once its window is gone.
// UI thread only.
#pragma once

#include <string>

#include "host/scripted_page_dialog.h"

constexpr UINT_PTR kSplitPlacementTimer = 2;

class CBaseSplitBodyWeb;

class CBaseSplitWeb : public CBaseDHtmlPgDlg {
 public:
  CBaseSplitWeb(const std::wstring& frame_page, const std::wstring& frame_element,
                const std::wstring& body_page, const std::wstring& body_element,
                const std::wstring& title, HWND parent);

  static const fx::MessageTable kMessages;
  const fx::MessageTable* GetMessageTable() const override;

  // The body whose window still exists, or null: none made yet, or its page closed it.
  CBaseSplitBodyWeb* Body() const;

  std::wstring m_strBodyPage;
  std::wstring m_strBodyElement;
  std::wstring m_strTitleText;

 protected:
  void OnDocumentComplete(IDispatch* frame, const std::wstring& url) override;
  LRESULT OnMove(WPARAM, LPARAM);

 private:
  static const fx::MessageEntry kMessageEntries[];
  // Replaces the body by a new hidden one; the earlier body's window is closed.
  void CreateBody();

  // Not owned: a body frees itself after its window is gone. Valid only while the window
  // m_hBodyWindow still belongs to it, which Body() checks.
  CBaseSplitBodyWeb* m_pBody = nullptr;
  HWND m_hBodyWindow = nullptr;
};

class CBaseSplitBodyWeb : public CBaseDHtmlPgDlg {
 public:
  CBaseSplitBodyWeb(const std::wstring& page, const std::wstring& element, HWND parent);

  static const fx::MessageTable kMessages;
  const fx::MessageTable* GetMessageTable() const override;

  // The frame moves the pair; the body's own page cannot drag it.
  void DrapAndDrop() override {}

 protected:
  void OnDocumentComplete(IDispatch* frame, const std::wstring& url) override;
  LRESULT OnCreate(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);

 private:
  static const fx::MessageEntry kMessageEntries[];
  // The frame that owns this body, or null.
  CBaseSplitWeb* Frame() const;
  // Fits the frame around this body, fills in the frame page and shows both.
  void PlaceInFrame();
};
