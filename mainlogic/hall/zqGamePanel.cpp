/*
 * Builds the panel on a default-constructed window base and stores both interface pointers.
 */
#include "mainlogic/hall/zqGamePanel.h"

zqGamePanel::zqGamePanel(IMainLogicMode* owner, ILogicModeMgr* manager)
    : WindowImplBase(), m_nValue(0), m_pOwner(owner), m_pLogicMgr(manager) {
    (void)m_nValue;
    (void)m_pOwner;
    (void)m_pLogicMgr;
}
