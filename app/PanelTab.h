#pragma once

// The main window's content panels; the order also decides the slide direction.
enum PanelTab { TabOnline = 0, TabDownload = 1, TabUser = 2, TabForum = 3 };
