// Where the device keeps the resources that the tables name.
#pragma once

#define GUI_IMG_DIR_RES "/mnt/blackbox/res/tavenor_wifi_no_lcd/img/"
#define GUI_IMG_DIR_UPGRADE "/mnt/blackbox/upgrade/"
#define GUI_WALLPAPER_DIR "/mnt/blackbox/res/tavenor_wifi_no_lcd/wallpaper/"
#define GUI_FONT_FILE "/mnt/blackbox/res/tavenor_wifi_no_lcd/font/font.ttf"
