// The screens built in corvis/application take their slots of the app
// table: GuiApplicationInstall sets their makers (before GuiInit).
#pragma once

void GuiApplicationInstall();
