<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>Open archive...</source>
        <translation>Открыть архив...</translation>
    </message>
    <message>
        <source>Add to archive...</source>
        <translation>Добавить в архив...</translation>
    </message>
    <message>
        <source>Add to archive and send...</source>
        <translation>Добавить в архив и отправить...</translation>
    </message>
    <message>
        <source>Extract the archive...</source>
        <translation>Извлечь архив...</translation>
    </message>
    <message>
        <source>Extract here</source>
        <translation>Извлечь здесь</translation>
    </message>
    <message>
        <source>Extract to </source>
        <translation>Извлечь в </translation>
    </message>
    <message>
        <source>Extract the archives...</source>
        <translation>Извлечь архивы...</translation>
    </message>
    <message>
        <source>Extract all here</source>
        <translation>Извлечь все здесь</translation>
    </message>
    <message>
        <source>Extract each to its folder</source>
        <translation>Извлечь каждый в свою папку</translation>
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
</context>
</TS>
