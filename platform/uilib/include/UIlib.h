// The window toolkit: include this one header.
#pragma once
#include "UIDefine.h"
#include "UIBase.h"
#include "UIManager.h"
#include "UIRender.h"
#include "UIControl.h"
#include "UIContainer.h"
#include "UICommonControls.h"
#include "UIList.h"
#include "UIRichEdit.h"
#include "UIActiveX.h"
#include "UIDlgBuilder.h"
#include "UITest.h"
