; Vantrel language file: Chinese (Simplified)
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=文件
MS_Pro_2=名称
MS_Pro_3=类型
MS_Pro_4=大小
MS_Pro_5=创建时间
MS_Pro_6=访问时间
MS_Pro_7=修改时间
MS_Pro_8=图像
MS_Pro_9=宽度
MS_Pro_10=高度
MS_Pro_11=帧数
MS_Pro_12=描述
MS_Pro_13=艺术家
MS_Pro_14=标题
MS_Pro_15=备注
MS_Pro_16=作者
MS_Pro_17=关键字
MS_Pro_18=主题
MS_Pro_19=帧序号
MS_Pro_20=帧延迟
MS_Opt_Size_1=拉伸
MS_Opt_Size_2=适应
MS_Opt_Size_3=裁剪
MS_Btn_Play=播放动画
MS_Btn_Stop=停止动画
MS_Caption_1=文件属性
MS_MsgTitle_1=请确认
MS_MsgTitle_2=Vantrel
MS_Msg_1=确定要从列表中移除全部图像吗？
MS_Msg_2=没有勾选任何图像。请勾选要放入动画的图像，然后重新保存。
MS_Msg_3=确定要从列表中移除已勾选的图像吗？
MS_Msg_4=确定要从列表中移除未勾选的图像吗？
MS_Msg_5=要将此图像的尺寸（GIF 文件还包括其延迟时间）用作输出设置吗？
MS_Msg_6=以下文件无法读取：
MS_Msg_7=以下帧无法使用：
MS_Msg_8=无法写入文件：
MS_Msg_9=以下文件已损坏，已添加其中可读取的部分：
MS_Msg_10=从列表中删除选中的图片吗？
MS_Msg_11=关闭 Vantrel 吗？列表中的图片将会丢失。
MS_Msg_12=已保存 %1：%2 帧，%3
MS_Msg_13=约 %1
MS_Msg_14=选中图片的延迟（毫秒）：
MS_Msg_15=速度（2 = 快一倍，0.5 = 慢一半）：
MS_Msg_16=%1 毫秒
MS_Msg_17=无法加载视频支持，因此以下视频无法读取：

[FrmVantrel]
LabelLanguage.Caption=>> 语言
BtnSysMinSize.Hint=最小化
BtnSysClose.Hint=关闭
BtnAddImages.Caption=添加图像文件
BtnDelImages.Caption=移除图像
CheckBoxShowPrev.Caption=显示预览
LabelOption.Caption=选项
LabelWidth.Caption=宽度
LabelHeight.Caption=高度
CheckBoxLockS.Caption=锁定比例
LabelDelayTime.Caption=延迟时间
LabelSec.Caption=毫秒
RadioGroupSize.Columns=4
CheckBoxRemveAC.Caption=移除 Alpha 通道
CheckBoxOptimise.Caption=减小文件体积
CheckBoxOptimise.Hint=每帧只保存相对上一帧发生变化的部分：画面相同，文件更小
CheckBoxDither.Caption=抖动
CheckBoxDither.Hint=将每个像素的颜色误差分散到相邻像素（Floyd-Steinberg）：渐变更平滑，文件更大
CheckBoxClassic.Caption=经典
CheckBoxClassic.Hint=使用旧版本的调色板，而不是最贴近每一帧的调色板
LabelBtnSave.Caption=另存为
LabelWait.Caption=正在处理......
PM_CheckAll.Caption=勾选全部图像
PM_CheckSel.Caption=勾选选中的图像
PM_UncheckAll.Caption=取消勾选全部图像
PM_UncheckSel.Caption=取消勾选选中的图像
PM_RemoveChecked.Caption=移除已勾选的图像
PM_RemoveUnchecked.Caption=移除未勾选的图像
PM_RemoveAll.Caption=移除全部图像
PM_GetSize.Caption=获取尺寸和延迟时间
PM_Properties.Caption=属性
PM_RemoveChecked2.Caption=移除已勾选的图像
PM_RemoveUnchecked2.Caption=移除未勾选的图像
PM_RemoveAll2.Caption=移除全部图像
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=设置延迟…
PM_Speed.Caption=速度…
PM_Reverse.Caption=倒序
PM_PingPong.Caption=往返播放
BtnCancelSave.Caption=取消
BtnAddImages.Hint=向列表添加图片、动画或视频 (Ctrl+O)
BtnDelImages.Hint=从列表中删除图片
BtnPlay.Hint=将勾选的帧作为动画播放，或停止
BtnSave.Hint=将勾选的帧保存为 GIF 动画 (Ctrl+S)
LabelLanguage.Hint=选择窗口语言
BtnCancelSave.Hint=停止保存；不会写入文件

[FrmAddImage]
Label1.Caption=您希望如何添加图像文件？
RzRadioButton1.Caption=追加到列表末尾
RzRadioButton3.Caption=替换原有图像
RzRadioButton2.Caption=插入到 ...
BtnOk.Caption=确定(&O)
BtnCancel.Caption=取消(&C)
BtnSysClose.Hint=关闭
LabelFps.Caption=每秒帧数

[FrmPro]
BtnOk.Caption=确定(&O)
BtnSysClose.Hint=关闭
