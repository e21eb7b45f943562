<?xml version="1.0" encoding="UTF-8"?>
<!--
  The page tree as an XHTML Mobile Profile 1.0 page.
  Text and attribute values are escaped by the serialiser; the text of a "text" element is markup
  already and is written as it stands. A paragraph that holds a form becomes a div, since a form
  may not stand inside a paragraph; alignment is given as a style. A field's input format is
  given by the WAP CSS property -wap-input-format.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns="http://www.w3.org/1999/xhtml">
  <xsl:output method="xml" encoding="UTF-8" indent="no" omit-xml-declaration="no"
              doctype-public="-//WAPFORUM//DTD XHTML Mobile 1.0//EN"
              doctype-system="http://www.wapforum.org/DTD/xhtml-mobile10.dtd"/>

  <xsl:template match="/">
    <html>
      <head>
        <title>
          <xsl:value-of select="xml/head/title"/>
        </title>
        <xsl:apply-templates select="xml/head/meta | xml/head/style"/>
      </head>
      <body>
        <xsl:if test="string(xml/head/bgsound) != ''">
          <div>
            <object data="{xml/head/bgsound}"/>
          </div>
        </xsl:if>
        <xsl:apply-templates select="xml/body/node()"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="meta">
    <meta>
      <xsl:copy-of select="@http-equiv | @name | @content | @scheme"/>
    </meta>
  </xsl:template>

  <!-- Carriage returns are left out: written as character references they would break the rule
       that follows for a text/html style parser. -->
  <xsl:template match="style">
    <style type="text/css">
      <xsl:value-of select="translate(., '&#13;', '')"/>
    </style>
  </xsl:template>

  <xsl:template match="p">
    <xsl:variable name="tag">
      <xsl:choose>
        <xsl:when test=".//form">div</xsl:when>
        <xsl:otherwise>p</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:element name="{$tag}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:if test="@align = 'left' or @align = 'center' or @align = 'right'">
        <xsl:attribute name="style">text-align:<xsl:value-of select="@align"/></xsl:attribute>
      </xsl:if>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="br">
    <br/>
  </xsl:template>

  <xsl:template match="a">
    <a href="{@href}">
      <xsl:copy-of select="@title"/>
      <xsl:apply-templates/>
    </a>
  </xsl:template>

  <xsl:template match="img">
    <img src="{@src}" alt="{@alt}">
      <xsl:copy-of select="@width | @height"/>
    </img>
  </xsl:template>

  <!-- A block of text whose text nodes are markup; its elements are rendered as elements. -->
  <xsl:template match="text">
    <xsl:apply-templates mode="markup"/>
  </xsl:template>
  <xsl:template match="text()" mode="markup">
    <xsl:value-of select="." disable-output-escaping="yes"/>
  </xsl:template>
  <!-- A "&" that starts no entity or character reference is written as "&amp;", so that a stray one
       in stored text does not break the page. -->
  <xsl:template match="text()[contains(., '&amp;')]" mode="markup">
    <xsl:call-template name="markup-ampersands">
      <xsl:with-param name="s" select="."/>
    </xsl:call-template>
  </xsl:template>
  <xsl:template name="markup-ampersands">
    <xsl:param name="s"/>
    <xsl:choose>
      <xsl:when test="contains($s, '&amp;')">
        <xsl:variable name="rest" select="substring-after($s, '&amp;')"/>
        <xsl:variable name="ref" select="substring-before($rest, ';')"/>
        <xsl:value-of select="substring-before($s, '&amp;')" disable-output-escaping="yes"/>
        <xsl:choose>
          <xsl:when test="$ref != '' and string-length($ref) &lt;= 10 and
                          translate($ref, 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#', '') = ''">
            <xsl:value-of select="'&amp;'" disable-output-escaping="yes"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:text>&amp;</xsl:text>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="markup-ampersands">
          <xsl:with-param name="s" select="$rest"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$s" disable-output-escaping="yes"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <xsl:template match="*" mode="markup">
    <xsl:apply-templates select="."/>
  </xsl:template>

  <xsl:template match="form">
    <form action="{@action}">
      <xsl:if test="@method = 'get' or @method = 'post'">
        <xsl:copy-of select="@method"/>
      </xsl:if>
      <xsl:if test="string(@enctype) != ''">
        <xsl:copy-of select="@enctype"/>
      </xsl:if>
      <div>
        <xsl:apply-templates/>
      </div>
    </form>
  </xsl:template>

  <xsl:template match="input">
    <xsl:value-of select="@prefix"/>
    <input>
      <xsl:attribute name="type">
        <xsl:choose>
          <xsl:when test="string(@type) != ''">
            <xsl:value-of select="@type"/>
          </xsl:when>
          <xsl:otherwise>text</xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
      <xsl:if test="string(@name) != ''">
        <xsl:copy-of select="@name"/>
      </xsl:if>
      <xsl:if test="not(@type = 'file') or string(@value) != ''">
        <xsl:attribute name="value">
          <xsl:value-of select="@value"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:copy-of select="@maxlength | @size"/>
      <xsl:if test="string(@format) != ''">
        <xsl:attribute name="style">-wap-input-format:"<xsl:value-of select="@format"/>"</xsl:attribute>
      </xsl:if>
    </input>
    <xsl:value-of select="@suffix"/>
  </xsl:template>

  <xsl:template match="select">
    <xsl:value-of select="@prefix"/>
    <select>
      <xsl:if test="string(@name) != ''">
        <xsl:copy-of select="@name"/>
      </xsl:if>
      <xsl:apply-templates select="option"/>
    </select>
    <xsl:value-of select="@suffix"/>
  </xsl:template>

  <xsl:template match="option">
    <option value="{@value}">
      <xsl:value-of select="."/>
    </option>
  </xsl:template>

  <!-- Text formatting that XHTML Mobile Profile knows is kept; any other element shows its content. -->
  <xsl:template match="b | i | em | strong | big | small">
    <xsl:element name="{local-name()}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>
  <xsl:template match="*">
    <xsl:apply-templates/>
  </xsl:template>
</xsl:stylesheet>
