<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>B</source>
        <translation>Б</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>Shared desktop</source>
        <translation>Общий рабочий стол</translation>
    </message>
    <message>
        <source>General documents</source>
        <translation>Общие документы</translation>
    </message>
    <message>
        <source>Shared videos</source>
        <translation>Общие видео</translation>
    </message>
    <message>
        <source>Public Avatars</source>
        <translation>Общие аватары</translation>
    </message>
    <message>
        <source>General downloaded files</source>
        <translation>Общие загрузки</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Common Images</source>
        <translation>Общие изображения</translation>
    </message>
    <message>
        <source>Shared libraries</source>
        <translation>Общие библиотеки</translation>
    </message>
    <message>
        <source>General Music</source>
        <translation>Общая музыка</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Рабочий стол</translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation>Документы</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Загрузки</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Музыка</translation>
    </message>
    <message>
        <source>Volumetric objects</source>
        <translation>Объёмные объекты</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиски</translation>
    </message>
    <message>
        <source>Saved Games</source>
        <translation>Сохранённые игры</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Ссылки</translation>
    </message>
    <message>
        <source>Camera Roll</source>
        <translation>Альбом камеры</translation>
    </message>
    <message>
        <source>Saved Pictures</source>
        <translation>Сохранённые фотографии</translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation>Снимки экрана</translation>
    </message>
    <message>
        <source>Captures</source>
        <translation>Клипы</translation>
    </message>
    <message>
        <source>Are common</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Пользователи</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Source directory &lt;directory&gt;.</source>
        <translation>Исходная папка &lt;directory&gt;.</translation>
    </message>
    <message>
        <source>directory</source>
        <translation>папка</translation>
    </message>
    <message>
        <source>command</source>
        <translation>команда</translation>
    </message>
    <message>
        <source>output archive or dir</source>
        <translation>выходной архив или папка</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; needs a path.</source>
        <translation>Команде «%1» нужен путь.</translation>
    </message>
</context>
<context>
    <name>filearchive</name>
    <message>
        <source>No files to pack</source>
        <translation>Нет файлов для упаковки</translation>
    </message>
    <message>
        <source>No archive name is stated</source>
        <translation>Не указано имя архива</translation>
    </message>
    <message>
        <source>Cannot create directory</source>
        <translation>Не удаётся создать папку</translation>
    </message>
    <message>
        <source>Cannot create archiving object</source>
        <translation>Не удаётся создать объект архивации</translation>
    </message>
    <message>
        <source>Cannot extract archive. Format is not supported</source>
        <translation>Не удаётся распаковать архив. Формат не поддерживается</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Не удаётся создать файл %1</translation>
    </message>
    <message>
        <source>Cannot rename file %1 to %2</source>
        <translation>Не удаётся переименовать файл %1 в %2</translation>
    </message>
    <message>
        <source>Cannot remove file %1</source>
        <translation>Не удаётся удалить файл %1</translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation>Не удаётся открыть файл %1</translation>
    </message>
    <message>
        <source>Internal error of unpacker %1</source>
        <translation>Внутренняя ошибка распаковщика %1</translation>
    </message>
    <message>
        <source>Cannot create folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>Cannot determine the parameters for archiving</source>
        <translation>Не удаётся определить параметры архивации</translation>
    </message>
    <message>
        <source>Error: filename of archive is the same as one of the files for packing %1</source>
        <translation>Ошибка: имя архива совпадает с именем одного из упаковываемых файлов %1</translation>
    </message>
    <message>
        <source>Error: cannot add to multi-volume archive %1</source>
        <translation>Ошибка: нельзя добавить файлы в многотомный архив %1</translation>
    </message>
    <message>
        <source>Adding itself or its parent directory to the archive is not allowed</source>
        <translation>Нельзя добавить в архив сам архив или папку, в которой он лежит</translation>
    </message>
</context>
</TS>
